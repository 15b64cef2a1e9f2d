#include "foundation/library/list.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using duzaz::TListObject;

// An item that counts how often items are destroyed.
struct Counted {
  static int deleted;
  int id;
  explicit Counted(int id) : id(id) {}
  ~Counted() { ++deleted; }
};
int Counted::deleted = 0;

// The ids at every index, asked in an order that makes the cursor walk forwards, jump
// backwards and restart, so a stale cursor shows up as a wrong item.
std::vector<int> IdsOf(TListObject<Counted>& list) {
  std::vector<int> ids;
  for (int i = 0; i < list.Count(); ++i) {
    ids.push_back(list.ItemAt(i)->id);
  }
  for (int i = list.Count() - 1; i >= 0; i -= 2) {
    EXPECT_EQ(list.ItemAt(i)->id, ids[static_cast<size_t>(i)]) << "backwards at " << i;
  }
  EXPECT_EQ(list.NodeAt(list.Count()), nullptr);
  // The links agree with the indices both ways.
  std::vector<int> linked;
  for (auto* node = list.Head(); node != nullptr; node = node->Next) {
    linked.push_back(node->Item->id);
    EXPECT_TRUE(node->Next == nullptr || node->Next->Prev == node);
  }
  EXPECT_EQ(linked, ids);
  return ids;
}

TEST(ListTest, ScriptOfEditsGivesTheExpectedItemAtEveryIndex) {
  enum class Op { kAppend, kInsert, kRemove, kVisit };
  struct Step {
    Op op;
    int index;
    int id;      // the item added
    int result;  // the index returned, or 1/0 for Remove
    std::vector<int> after;
  };
  const Step script[] = {
      {Op::kAppend, 0, 1, 0, {1}},
      {Op::kAppend, 0, 2, 1, {1, 2}},
      {Op::kAppend, 0, 3, 2, {1, 2, 3}},
      {Op::kInsert, 0, 0, 0, {0, 1, 2, 3}},
      {Op::kVisit, 3, 0, 0, {0, 1, 2, 3}},
      {Op::kInsert, 2, 9, 2, {0, 1, 9, 2, 3}},
      {Op::kInsert, 10, 4, 5, {0, 1, 9, 2, 3, 4}},  // past the end: appended
      {Op::kInsert, -1, 5, 6, {0, 1, 9, 2, 3, 4, 5}},
      {Op::kAppend, 0, 6, 7, {0, 1, 9, 2, 3, 4, 5, 6}},
      {Op::kVisit, 5, 0, 0, {0, 1, 9, 2, 3, 4, 5, 6}},
      {Op::kRemove, 2, 0, 1, {0, 1, 2, 3, 4, 5, 6}},
      {Op::kRemove, 7, 0, 0, {0, 1, 2, 3, 4, 5, 6}},  // no such node: nothing changes
      {Op::kRemove, -1, 0, 0, {0, 1, 2, 3, 4, 5, 6}},
      {Op::kVisit, 6, 0, 0, {0, 1, 2, 3, 4, 5, 6}},
      {Op::kRemove, 6, 0, 1, {0, 1, 2, 3, 4, 5}},
      {Op::kRemove, 0, 0, 1, {1, 2, 3, 4, 5}},
      {Op::kInsert, 5, 7, 5, {1, 2, 3, 4, 5, 7}},
      {Op::kInsert, 4, 8, 4, {1, 2, 3, 4, 8, 5, 7}},
  };
  Counted::deleted = 0;
  int made = 0;
  {
    TListObject<Counted> list;
    for (const Step& step : script) {
      int result = 0;
      switch (step.op) {
        case Op::kAppend:
          result = list.Append(new Counted(step.id));
          ++made;
          break;
        case Op::kInsert:
          result = list.Insert(step.index, new Counted(step.id));
          ++made;
          break;
        case Op::kRemove:
          result = list.Remove(step.index, true) ? 1 : 0;
          break;
        case Op::kVisit:
          ASSERT_NE(list.NodeAt(step.index), nullptr);
          break;
      }
      EXPECT_EQ(result, step.result) << "step index " << step.index;
      EXPECT_EQ(IdsOf(list), step.after) << "step index " << step.index;
      EXPECT_EQ(list.Count(), static_cast<int>(step.after.size()));
    }
    EXPECT_EQ(Counted::deleted, 3);
    list.DeleteAll();
    EXPECT_EQ(list.Count(), 0);
    EXPECT_EQ(list.Head(), nullptr);
    EXPECT_EQ(list.NodeAt(0), nullptr);
  }
  EXPECT_EQ(Counted::deleted, made);
}

TEST(ListTest, CursorIsDroppedOrMovedWhenTheNodesShift) {
  std::vector<Counted> items;
  for (int i = 0; i < 6; ++i) {
    items.emplace_back(i);
  }
  TListObject<Counted> list;
  for (Counted& item : items) {
    list.Append(&item);
  }
  EXPECT_EQ(list.ItemAt(5)->id, 5);
  EXPECT_EQ(list.ItemAt(2)->id, 2);  // backwards: from the head
  EXPECT_EQ(list.ItemAt(3)->id, 3);
  EXPECT_TRUE(list.Remove(1, false));
  EXPECT_EQ(list.ItemAt(3)->id, 4);
  EXPECT_EQ(list.ItemAt(0)->id, 0);
  list.Insert(0, &items[1]);
  EXPECT_EQ(list.ItemAt(0)->id, 1);
  EXPECT_EQ(list.ItemAt(1)->id, 0);
  EXPECT_EQ(list.ItemAt(-1), nullptr);
  EXPECT_EQ(list.ItemAt(6), nullptr);
  // The list dies without deleting what it was not told to own.
}

}  // namespace
