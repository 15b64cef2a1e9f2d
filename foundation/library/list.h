// duzaz::TListObject: a doubly linked list of item pointers that remembers the last node it
// reached by index, so walking it by ascending index costs one step per item.
#pragma once

namespace duzaz {

// The list owns its nodes; it deletes its items only when told to (Remove with its flag,
// DeleteAll). Items are held by pointer because the program's lists share them with their
// owners (open archives, module lists, dumped objects).
template <typename T>
class TListObject {
 public:
  struct Node {
    T* Item;
    Node* Prev;
    Node* Next;
  };

  TListObject() = default;
  TListObject(const TListObject&) = delete;
  TListObject& operator=(const TListObject&) = delete;
  ~TListObject() { FreeNodes(false); }

  int Count() const { return count_; }
  Node* Head() const { return head_; }

  // The node at the index, or null outside 0..Count-1.
  Node* NodeAt(int index) {
    if (index < 0 || index >= count_) {
      return nullptr;
    }
    Node* node = head_;
    int at = 0;
    if (cached_index_ != -1 && index >= cached_index_) {
      node = cached_node_;
      at = cached_index_;
    }
    for (; at < index && node != nullptr; ++at) {
      node = node->Next;
    }
    if (node == nullptr) {
      DropCache();
      return nullptr;
    }
    cached_index_ = index;
    cached_node_ = node;
    return node;
  }
  // The item at the index, or null.
  T* ItemAt(int index) {
    Node* node = NodeAt(index);
    return node != nullptr ? node->Item : nullptr;
  }

  // Links the item after the last node; returns its index.
  int Append(T* item) {
    Node* last = count_ > 0 ? NodeAt(count_ - 1) : nullptr;
    Node* node = new Node{item, last, nullptr};
    (last != nullptr ? last->Next : head_) = node;
    return Remember(count_++, node);
  }

  // Links the item before the node at the index; an index with no node (negative or past
  // the end) appends. Returns the index the item now has.
  int Insert(int index, T* item) {
    Node* next = NodeAt(index);
    if (next == nullptr) {
      return Append(item);
    }
    Node* node = new Node{item, next->Prev, next};
    (next->Prev != nullptr ? next->Prev->Next : head_) = node;
    next->Prev = node;
    ++count_;
    return Remember(index, node);
  }

  // Unlinks the node at the index (deleting its item when asked); false, with nothing
  // changed, when there is no such node.
  bool Remove(int index, bool delete_item) {
    Node* node = NodeAt(index);
    if (node == nullptr) {
      return false;
    }
    (node->Prev != nullptr ? node->Prev->Next : head_) = node->Next;
    if (node->Next != nullptr) {
      node->Next->Prev = node->Prev;
    }
    if (delete_item) {
      delete node->Item;
    }
    delete node;
    --count_;
    if (cached_index_ >= index) {
      DropCache();
    }
    return true;
  }

  // Deletes every item and node.
  void DeleteAll() { FreeNodes(true); }

 private:
  int Remember(int index, Node* node) {
    cached_index_ = index;
    cached_node_ = node;
    return index;
  }
  void DropCache() {
    cached_index_ = -1;
    cached_node_ = nullptr;
  }
  void FreeNodes(bool delete_items) {
    for (Node* node = head_; node != nullptr;) {
      Node* next = node->Next;
      if (delete_items) {
        delete node->Item;
      }
      delete node;
      node = next;
    }
    head_ = nullptr;
    count_ = 0;
    DropCache();
  }

  int count_ = 0;
  Node* head_ = nullptr;
  int cached_index_ = -1;
  Node* cached_node_ = nullptr;
};

}  // namespace duzaz
