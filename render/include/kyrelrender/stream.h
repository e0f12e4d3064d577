// Record blocks: a material with its layers, an image, a colour map, a
// camera, a light, an environment, a style, a render object or the render
// settings of a context turned into one self-contained block of bytes and
// rebuilt from it, in memory.
//
// Every block starts with a 16-bit version word and ends with the word 0;
// words and floats are big-endian 32-bit (a float travels as its bits, so
// denormals, -0, infinities and NaN payloads come back unchanged); strings
// are a length word L (the length plus its zero, rounded up to 4; 0 for an
// empty string) and L bytes with zero padding.  The geometry arrays of a
// render object are the one exception: a count word, then the elements as
// 32-bit little-endian values, copied as one block.  References to other
// records travel as a material's name or a record's number (a style's id)
// and come back null, without a message, when the reading context has no
// such record.  A block carries neither its
// kind nor its length: the caller knows the kind from the call it makes.
//
// Writers store a block from the library's allocation functions in *bytes
// and its size, a multiple of 4, in *size; it belongs to the caller, who
// returns it with rt_free (or the get form of the data token with a null
// size pointer).  When memory runs out a writer frees what it had, stores
// null and 0 and returns -1.
//
// Readers read only within the size given and keep no pointer into the
// bytes.  A wrong version, a block that ends inside a record, a string
// longer than its field or without its zero, a length that is negative or
// not a multiple of 4, or a count beyond the bytes left gives -1 with the
// reason in the context's message, and the record keeps what it held.  A
// render object's counts are checked against each other before anything is
// replaced: every array's count word against the count that governs it,
// every list's length against its capacity, every face and index list
// walked inside its length, and every index against the table it indexes.
#pragma once

#include <cstdint>

#include "kyrelrender/camera.h"
#include "kyrelrender/colormap.h"
#include "kyrelrender/env.h"
#include "kyrelrender/image.h"
#include "kyrelrender/mapping.h"
#include "kyrelrender/light.h"
#include "kyrelrender/material.h"
#include "kyrelrender/object.h"
#include "kyrelrender/style.h"

// The working state of one serialisation.
struct rt_stream {
  uint8_t* data;     // writer: a block from the allocation functions; reader: the caller's bytes
  int32_t position;  // offset of the next byte
  int32_t capacity;  // writer: bytes reserved (a multiple of 4); reader: the size handed in
};

RT_BEGIN_C

// A writing stream with capacity rounded up to 4 zeroed bytes (no block for
// 0); null when memory runs out or capacity is negative.
RT_API rt_stream* rt_stream_new(int capacity);
// Adds bytes, rounded up to 4, to the capacity whatever room is free; the
// new bytes are zero.  0, or -1 with the block and capacity as they were
// when the allocator refuses or the capacity would pass 2^31 - 1.
RT_API int rt_stream_grow(rt_stream* stream, int bytes);
// Frees the stream record and its data block; *stream becomes null.
RT_API void rt_stream_free(rt_stream** stream);

// Whole records.  Reading a material replaces its fields and layers (its
// name, shader tag and ramp stay); reading an image sets its name, file
// name and animated flag only (the pixels are not loaded); reading a colour
// map replaces its entries in block order (not re-sorted).
RT_API int rt_material_read(rt_material* material, const uint8_t* bytes, int size);
RT_API int rt_material_write(rt_material* material, uint8_t** bytes, int* size);
RT_API int rt_image_read(rt_image* image, const uint8_t* bytes, int size);
RT_API int rt_image_write(rt_image* image, uint8_t** bytes, int* size);
RT_API int rt_colormap_read(rt_colormap* colormap, const uint8_t* bytes, int size);
RT_API int rt_colormap_write(rt_colormap* colormap, uint8_t** bytes, int* size);
// One 2D texture with its colour map; there is no reader of this block.
RT_API int rt_texture2d_write(rt_texture2d* texture, uint8_t** bytes, int* size);

// Scene records.  Each reader replaces the fields its block carries and sets
// the record's change mask (an object's flags, the context's change_flags)
// to all ones; the number, id, user data and everything derived stay.  An
// object's read replaces geometry record 0 whole.  The settings reader
// reports an unknown version with the camera's text.
RT_API int rt_camera_read(rt_camera* camera, const uint8_t* bytes, int size);
RT_API int rt_camera_write(rt_camera* camera, uint8_t** bytes, int* size);
RT_API int rt_light_read(rt_light* light, const uint8_t* bytes, int size);
RT_API int rt_light_write(rt_light* light, uint8_t** bytes, int* size);
RT_API int rt_env_read(rt_env* env, const uint8_t* bytes, int size);
RT_API int rt_env_write(rt_env* env, uint8_t** bytes, int* size);
RT_API int rt_style_read(rt_style* style, const uint8_t* bytes, int size);
RT_API int rt_style_write(rt_style* style, uint8_t** bytes, int* size);
RT_API int rt_object_read(rt_object* object, const uint8_t* bytes, int size);
RT_API int rt_object_write(rt_object* object, uint8_t** bytes, int* size);
RT_API int rt_context_read_settings(rt_context* context, const uint8_t* bytes, int size);
RT_API int rt_context_write_settings(rt_context* context, uint8_t** bytes, int* size);

// The nested records, read or written at the stream's position.  A writer
// grows the stream by its own bytes first (-1, nothing written, when that
// fails); a reader that fails leaves the position where it stopped and the
// record partly read (the whole-record readers read into scratch records).
RT_API int rt_stream_read_layer(rt_stream* stream, rt_layer* layer);
RT_API int rt_stream_write_layer(rt_stream* stream, rt_layer* layer);
RT_API int rt_stream_read_mapping(rt_stream* stream, rt_mapping* mapping);
RT_API int rt_stream_write_mapping(rt_stream* stream, rt_mapping* mapping);
RT_API int rt_stream_read_texture2d(rt_stream* stream, rt_texture2d* texture);
RT_API int rt_stream_write_texture2d(rt_stream* stream, rt_texture2d* texture);
RT_API int rt_stream_read_texture3d(rt_stream* stream, rt_texture3d* texture);
RT_API int rt_stream_write_texture3d(rt_stream* stream, rt_texture3d* texture);
RT_API int rt_stream_read_colormap(rt_stream* stream, rt_colormap* colormap);
RT_API int rt_stream_write_colormap(rt_stream* stream, rt_colormap* colormap);

RT_END_C
