// Object references: stable while the object lives, none once it is freed,
// never reused for a later object, never below 40000.
#include "script/obj_ref.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Stand-ins for objects: only their addresses are used.
struct Fake {
    int word;
};

Object* as_object(Fake* fake) {
    return reinterpret_cast<Object*>(fake);
}

TEST(ObjRef, NoneAndForeignValuesReadAsNull) {
    EXPECT_EQ(scr_obj_ref(nullptr), 0);
    for (int32_t value : {0, 1, -1, 39999, 40000 + (1 << 29), INT32_MAX, INT32_MIN}) {
        EXPECT_EQ(scr_obj_deref(value), nullptr) << value;
    }
}

TEST(ObjRef, StableWhileAliveNoneAfterFreeNeverReused) {
    Fake a{}, b{};
    int before = scr_obj_ref_count();
    int32_t ra = scr_obj_ref(as_object(&a));
    int32_t rb = scr_obj_ref(as_object(&b));
    EXPECT_GE(ra, kObjRefBase);
    EXPECT_NE(ra, rb);
    EXPECT_EQ(scr_obj_ref(as_object(&a)), ra);
    EXPECT_EQ(scr_obj_deref(ra), as_object(&a));
    EXPECT_EQ(scr_obj_ref_count(), before + 2);

    scr_obj_ref_forget(as_object(&a));
    EXPECT_EQ(scr_obj_deref(ra), nullptr);
    EXPECT_EQ(scr_obj_deref(rb), as_object(&b));
    // The same address made into an object again gets a new value.
    int32_t again = scr_obj_ref(as_object(&a));
    EXPECT_NE(again, ra);
    EXPECT_EQ(scr_obj_deref(ra), nullptr);
    // Many frees and new objects never bring an old value back.
    std::vector<Fake> many(3000);
    std::vector<int32_t> old;
    for (Fake& f : many) {
        old.push_back(scr_obj_ref(as_object(&f)));
        scr_obj_ref_forget(as_object(&f));
    }
    for (Fake& f : many) EXPECT_NE(scr_obj_ref(as_object(&f)), ra);
    for (int32_t value : old) EXPECT_EQ(scr_obj_deref(value), nullptr);
    for (Fake& f : many) scr_obj_ref_forget(as_object(&f));
    scr_obj_ref_forget(as_object(&a));
    scr_obj_ref_forget(as_object(&b));
    EXPECT_EQ(scr_obj_ref_count(), before);
}

}  // namespace
