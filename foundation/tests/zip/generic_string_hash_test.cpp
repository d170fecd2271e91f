// TGenericStringHash: lookups, replacement, ownership and assignment.
#include "foundation/dictionary/generic_string_hash.h"

#include <gtest/gtest.h>

namespace orv {
namespace {

// Counts its destructions, so a test sees what an owning dictionary frees.
struct Tracked {
    explicit Tracked(int* freed) : freed_(freed) {}
    ~Tracked() { ++*freed_; }
    int* freed_;
};

TEST(GenericStringHash, LooksUpExactKeysAndAnswersNullForAbsentOnes) {
    TGenericStringHash<int> hash(false);
    EXPECT_EQ(hash.get("abc"), nullptr);
    int lower = 1, upper = 2;
    hash.Add("abc", &lower);
    hash.Add("ABC", &upper);
    EXPECT_EQ(hash.Count(), 2u);
    EXPECT_EQ(hash.get("abc"), &lower);
    EXPECT_EQ(hash.get("ABC"), &upper);
    EXPECT_EQ(hash.get("Abc"), nullptr);
}

TEST(GenericStringHash, OwningAddReplacesAndFreesTheOldObjectButNotTheSameOneAgain) {
    int freed = 0;
    {
        TGenericStringHash<Tracked> hash(true);
        auto* first = new Tracked(&freed);
        auto* second = new Tracked(&freed);
        hash.Add("k", first);
        hash.Add("k", second);
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(hash.get("k"), second);
        hash.Add("k", second); // the object already stored there: nothing happens
        EXPECT_EQ(freed, 1);
        EXPECT_EQ(hash.get("k"), second);
        EXPECT_EQ(hash.Count(), 1u);
    }
    EXPECT_EQ(freed, 2); // the dictionary freed what it still held
}

TEST(GenericStringHash, NonOwningDictionaryFreesNothing) {
    int freed = 0;
    Tracked a(&freed), b(&freed);
    {
        TGenericStringHash<Tracked> hash(false);
        hash.Add("k", &a);
        hash.Add("k", &b);
        hash.Remove("k");
    }
    EXPECT_EQ(freed, 0);
}

TEST(GenericStringHash, AssignCopiesPairsAndRefusesToShareOwnership) {
    int freed = 0;
    TGenericStringHash<Tracked> owner(true);
    owner.Add("a", new Tracked(&freed));
    owner.Add("b", new Tracked(&freed));

    TGenericStringHash<Tracked> view(false);
    view.Assign(owner);
    EXPECT_EQ(view.Count(), 2u);
    EXPECT_EQ(view.get("a"), owner.get("a"));

    owner.Assign(owner); // itself: unchanged, nothing freed
    EXPECT_EQ(owner.Count(), 2u);
    EXPECT_EQ(freed, 0);

    TGenericStringHash<Tracked> otherOwner(true);
    EXPECT_THROW(otherOwner.Assign(owner), EStringHashError);
    EXPECT_EQ(otherOwner.Count(), 0u);

    TGenericStringHash<Tracked> empty(false);
    view.Assign(empty);
    EXPECT_EQ(view.Count(), 0u);
    EXPECT_EQ(freed, 0);
}

TEST(GenericStringHash, OwnerAssignedFromAViewOfItsOwnObjectsKeepsThemAlive) {
    int freed = 0;
    TGenericStringHash<Tracked> owner(true);
    owner.Add("a", new Tracked(&freed));
    owner.Add("b", new Tracked(&freed));
    owner.Add("c", new Tracked(&freed));
    TGenericStringHash<Tracked> view(false);
    view.Assign(owner);
    view.Remove("c");

    owner.Assign(view);
    EXPECT_EQ(freed, 1); // only c, which the view no longer holds
    ASSERT_EQ(owner.Count(), 2u);
    // Reading through the kept objects: a freed one would be a use after free.
    EXPECT_EQ(owner.get("a")->freed_, &freed);
    EXPECT_EQ(owner.get("b")->freed_, &freed);
    EXPECT_EQ(owner.get("c"), nullptr);
}

} // namespace
} // namespace orv
