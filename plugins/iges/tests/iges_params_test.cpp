// The parameter classes over texts: values, defaults, Hollerith strings,
// records ended early, lists and switching, with the counts a file gives
// checked before anything is allocated.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "iges/iges_params.h"
#include "iges_fixture.h"

namespace igestest {
namespace {

using iges::memberOffset;
using iges::Parameter;

// The fields the layouts of this file parse into.
struct Fields {
  int32_t a, b, c, d, e;
  float real;
  char* text;
  char fixed[4];
  int32_t count;
  int32_t* list;
};

// A read in progress: the parameter classes need a current file for the
// delimiters.
class ParamTest : public ::testing::Test {
 protected:
  ParamTest() {
    registerTestClass();
    file_.reset(iges::igesCloneAs(iges::gIgesFilePrototype));
    iges::igesSetCurrentFile(file_.get());
    iges::igesSetExitHook(nullptr);
    pointer_ = keep(iges::newParameter(iges::gStringPointerPrototype, memberOffset(&Fields::text), "text"));
  }
  ~ParamTest() override {
    if (listLayout_) iges::freeParameterField(listLayout_, &fields_, &fields_);
    iges::gStringPointerClass.freeField(pointer_, &fields_, &fields_);
    for (Parameter* p : built_) iges::destroyLayout(p);
    iges::igesSetCurrentFile(nullptr);
  }

  // Layouts of the test, destroyed with it.
  template <class P>
  P* keep(P* p) {
    built_.push_back(p);
    return p;
  }

  // Parses text (kept with a zero before it) with p into fields_; the
  // status, rest_ the text left at the cursor.
  int parse(Parameter* p, const std::string& text) {
    buffer_ = std::string(1, '\0') + text;
    char* cursor = buffer_.data() + 1;
    const int status = iges::parseParameter(p, &cursor, &fields_, &fields_);
    rest_ = cursor;
    return status;
  }

  Parameter* integer(int32_t Fields::*m) { return iges::newParameter(iges::gIntegerPrototype, memberOffset(m), "int"); }
  // A single integer, kept.
  Parameter* keptInteger(int32_t Fields::*m) { return keep(integer(m)); }

  Fields fields_{};
  std::string rest_;
  Parameter* pointer_ = nullptr;
  std::vector<Parameter*> built_;
  Parameter* listLayout_ = nullptr;

 private:
  FilePtr file_;
  std::string buffer_;
};

TEST_F(ParamTest, Integers) {
  Parameter* p = keptInteger(&Fields::a);
  fields_.a = 42;
  EXPECT_EQ(parse(p, " ,5"), 0);  // defaulted: the field keeps its value
  EXPECT_EQ(fields_.a, 42);
  EXPECT_EQ(rest_, ",5");
  EXPECT_EQ(parse(p, "-2147483648 ;"), 0);
  EXPECT_EQ(fields_.a, INT32_MIN);
  EXPECT_EQ(rest_, ";");
  // Written as a real without a fraction.
  EXPECT_EQ(parse(p, "32.,"), 0);
  EXPECT_EQ(fields_.a, 32);
  EXPECT_EQ(parse(p, "-6.00 ;"), 0);
  EXPECT_EQ(fields_.a, -6);
  EXPECT_EQ(rest_, ";");
  EXPECT_EQ(parse(p, "6.5,"), 1);
  EXPECT_EQ(parse(p, "2147483648,"), 1);
  EXPECT_EQ(parse(p, "99999999999999999999999,"), 1);
  EXPECT_EQ(parse(p, "x,"), 1);
  EXPECT_EQ(fields_.a, 0);
}

TEST_F(ParamTest, Reals) {
  struct Case {
    const char* text;
    long double value;
    size_t used;
  };
  for (const Case& c : {Case{"1.5D2,", 150, 5}, Case{"-.25,", -0.25L, 4}, Case{"3.,", 3, 2}, Case{"+2e-1;", 0.2L, 5},
                        Case{"0.0D99999,", 0, 9}, Case{"1E,", 1, 1}, Case{".,", 0, 0}}) {
    char text[32];
    std::strcpy(text, c.text);
    char* end = nullptr;
    EXPECT_NEAR(double(iges::igesParseReal(text, &end)), double(c.value), 1e-12) << c.text;
    EXPECT_EQ(size_t(end - text), c.used) << c.text;
  }
  Parameter* p = keep(iges::newParameter(iges::gRealPrototype, memberOffset(&Fields::real), "real"));
  EXPECT_EQ(parse(p, "1.5D2,"), 0);
  EXPECT_FLOAT_EQ(fields_.real, 150.0f);
  // Exponents too large for any type: no overflow, a value no float holds.
  EXPECT_EQ(parse(p, "1D99999999999,"), 1);
  EXPECT_EQ(parse(p, "-1D-99999999999,"), 0);
  EXPECT_EQ(fields_.real, 0.0f);
  EXPECT_EQ(parse(p, "1D39,"), 1);
  EXPECT_EQ(parse(p, ".,"), 1);
}

TEST_F(ParamTest, HollerithStrings) {
  const long before = iges::igesLiveBlocks();
  EXPECT_EQ(parse(pointer_, "7H,;ab;,c ,"), 0);  // delimiters inside are read whole
  EXPECT_STREQ(fields_.text, ",;ab;,c");
  EXPECT_EQ(rest_, ",");
  EXPECT_EQ(parse(pointer_, "2Hxy;"), 0);  // the first buffer is freed
  EXPECT_STREQ(fields_.text, "xy");
  EXPECT_EQ(iges::igesLiveBlocks(), before + 1);
  for (const char* bad : {"9Habc", "2000000000Habc", "99999999999999999999999Habc", "3Xabc", "H,", "x"}) {
    EXPECT_EQ(parse(pointer_, bad), 1) << bad;
    EXPECT_STREQ(fields_.text, "xy") << bad;  // nothing allocated
  }
  EXPECT_EQ(iges::igesLiveBlocks(), before + 1);
  // A lower-case "h" and the empty string, as writers send them.
  EXPECT_EQ(parse(pointer_, "3habc,"), 0);
  EXPECT_STREQ(fields_.text, "abc");
  EXPECT_EQ(parse(pointer_, "0H,"), 0);
  EXPECT_STREQ(fields_.text, "");
  EXPECT_EQ(rest_, ",");
  EXPECT_EQ(iges::igesLiveBlocks(), before + 1);

  Parameter* fixed = keep(iges::newStringParameter(memberOffset(&Fields::fixed), "fixed", 3));
  EXPECT_EQ(parse(fixed, "3Habc;"), 0);
  EXPECT_STREQ(fields_.fixed, "abc");
  // A longer text keeps what the field holds.
  EXPECT_EQ(parse(fixed, "4Hwxyz;"), 0);
  EXPECT_STREQ(fields_.fixed, "wxy");
  EXPECT_EQ(rest_, ";");
  EXPECT_EQ(parse(fixed, "9Habc;"), 1);
}

TEST_F(ParamTest, RecordsEndEarlyOrRunOn) {
  iges::Record* r = keep(iges::newRecord(0, "five", 5));
  for (auto m : {&Fields::a, &Fields::b, &Fields::c, &Fields::d, &Fields::e}) iges::addMember(r, integer(m));
  fields_.d = 40;
  fields_.e = 50;
  EXPECT_EQ(parse(r, "1,,3;"), 0);
  EXPECT_EQ((std::vector<int>{fields_.a, fields_.b, fields_.c, fields_.d, fields_.e}),
            (std::vector<int>{1, 0, 3, 40, 50}));
  EXPECT_EQ(rest_, ";");
  // After the last member the cursor stands on the delimiter it consumed.
  EXPECT_EQ(parse(r, "1,2,3,4,5,6;"), 0);
  EXPECT_EQ(fields_.e, 5);
  EXPECT_EQ(rest_, ",6;");
  EXPECT_EQ(parse(r, "1,2 3;"), 2);
  EXPECT_EQ(parse(r, "1,2"), 2);
}

TEST_F(ParamTest, ListsTakeTheirCountFromTheRecord) {
  iges::Record* r = keep(iges::newRecord(0, "list", 3));
  iges::addMember(r, integer(&Fields::count));
  Parameter* list = iges::newParameter(iges::gArrayPrototype, memberOffset(&Fields::list), "list");
  iges::gArrayClass.setCount(list, memberOffset(&Fields::count), 2, memberOffset(&Fields::count), 0, -1);
  iges::gArrayClass.setElement(list, iges::newParameter(iges::gIntegerPrototype, 0, "element"), true);
  iges::addMember(r, list);
  iges::addMember(r, integer(&Fields::a));
  listLayout_ = r;
  const long before = iges::igesLiveBlocks();

  EXPECT_EQ(parse(r, "2,7,8,9,10;"), 0);  // count 2 x 2 - 1
  ASSERT_NE(fields_.list, nullptr);
  EXPECT_EQ((std::vector<int>(fields_.list, fields_.list + 3)), (std::vector<int>{7, 8, 9}));
  EXPECT_EQ(fields_.a, 10);
  iges::freeParameterField(r, &fields_, &fields_);
  EXPECT_EQ(iges::igesLiveBlocks(), before);

  iges::gArrayClass.setCount(list, memberOffset(&Fields::count), 1, memberOffset(&Fields::count), 0, 0);
  EXPECT_EQ(parse(r, "0,5;"), 0);  // no list: the text goes on with the next member
  EXPECT_EQ(fields_.list, nullptr);
  EXPECT_EQ(fields_.a, 5);
  for (const char* bad : {"2000000000,1,2;", "-1,1;", "9,1,2;"}) {
    EXPECT_EQ(parse(r, bad), 1) << bad;
    EXPECT_EQ(fields_.list, nullptr) << bad;
  }
  EXPECT_EQ(iges::igesLiveBlocks(), before);
  EXPECT_EQ(parse(r, "3,1,2;       "), 3);  // the record ends inside the list
  // A list already read is not parsed over: the internal check stops.
  EXPECT_THROW(parse(r, "3,1,2,3;"), iges::IgesExit);
}

TEST_F(ParamTest, SwitchingByAValueReadBefore) {
  auto* s = keep(iges::newParameter(iges::gSwitchingPrototype, memberOffset(&Fields::a), "switch"));
  iges::gSwitchingClass.addCase(s, 1, integer(&Fields::b));
  iges::gSwitchingClass.addCase(s, 2, integer(&Fields::c));
  iges::gSwitchingClass.addCase(s, 2, integer(&Fields::d));  // the later case wins
  fields_.a = 2;
  EXPECT_EQ(parse(s, "6;"), 0);
  EXPECT_EQ(fields_.d, 6);
  EXPECT_EQ(fields_.c, 0);
  fields_.a = 3;
  EXPECT_EQ(parse(s, "6;"), 1);
  iges::gSwitchingClass.setNoCaseSkip(s, true);
  EXPECT_EQ(parse(s, "6;"), 5);
  iges::gSwitchingClass.setDefault(s, integer(&Fields::e));
  EXPECT_EQ(parse(s, "8;"), 0);
  EXPECT_EQ(fields_.e, 8);
}

}  // namespace
}  // namespace igestest
