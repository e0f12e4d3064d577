// Building and freeing whole layer lists in one walk each, for the readers
// and copies that handle a material's layers in bulk (a block may carry
// millions of layers: appending through the head or renumbering after each
// change would cost the square of that).
#pragma once

#include "kyrelrender/material.h"

namespace rt {

// Frees every layer of the list, with its texture object.
void freeLayers(rt_layer* head);
// Frees the layer's texture object by its kind and leaves the layer empty.
void freeLayerObject(rt_layer* layer);

// Appends layers after the last one of a list, numbering them on.
class LayerTail {
 public:
  explicit LayerTail(rt_layer** head) : at_(head) {
    for (; *at_; at_ = &(*at_)->next) ++count_;
  }
  void append(rt_layer* layer) {
    layer->next = nullptr;
    layer->number = ++count_;
    *at_ = layer;
    at_ = &layer->next;
  }

 private:
  rt_layer** at_;
  int count_ = 0;
};

}  // namespace rt
