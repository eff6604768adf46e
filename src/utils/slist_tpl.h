#ifndef PAKSMITH_UTILS_SLIST_TPL_H
#define PAKSMITH_UTILS_SLIST_TPL_H

#include <cstdint>
#include <new>
#include <string>
#include <typeinfo>
#include <utility>

#include "utils/freelist.h"
#include "utils/log.h"

// The element type's name as shown by the out-of-bounds error of slist_tpl::at.
template <class T> struct slist_type_name {
  static const char* get() { return typeid(T).name(); }
};
template <> struct slist_type_name<std::string> {
  static const char* get() { return "std::string"; }
};

// A singly linked list with head, tail and count; its nodes come from the
// shared node pool. Lists own their elements and are movable, not copyable.
template <class T> class slist_tpl {
  struct node_t {
    T data;
    node_t* next;
  };

public:
  slist_tpl() = default;
  slist_tpl(const slist_tpl&) = delete;
  slist_tpl& operator=(const slist_tpl&) = delete;
  slist_tpl(slist_tpl&& other) noexcept { take(other); }
  slist_tpl& operator=(slist_tpl&& other) noexcept {
    if (this != &other) {
      clear();
      take(other);
    }
    return *this;
  }
  ~slist_tpl() { clear(); }

  // Adds a copy at the end.
  void append(const T& value) { link(new (freelist_t::gimme_node(sizeof(node_t))) node_t{value, nullptr}); }
  void append(T&& value) {
    link(new (freelist_t::gimme_node(sizeof(node_t))) node_t{std::move(value), nullptr});
  }
  // Appends a new default element (for a list of lists, a new empty inner list) and returns it.
  T& append() {
    node_t* n = new (freelist_t::gimme_node(sizeof(node_t))) node_t{T(), nullptr};
    link(n);
    return n->data;
  }
  // Inserts at the front.
  void insert(const T& value) {
    node_t* n = new (freelist_t::gimme_node(sizeof(node_t))) node_t{value, head};
    head = n;
    if (!tail) tail = n;
    count++;
  }

  // The element at a zero-based index; an index not below the count is fatal.
  T& at(uint32_t index) {
    if (index >= count) {
      program_log().fatal("slist_tpl<T>::at()", "<%s> index %d is out of bounds",
                          slist_type_name<T>::get(), static_cast<int>(index));
    }
    node_t* n = head;
    while (index--) n = n->next;
    return n->data;
  }
  const T& at(uint32_t index) const { return const_cast<slist_tpl*>(this)->at(index); }

  uint32_t get_count() const { return count; }
  bool empty() const { return head == nullptr; }
  T& front() { return head->data; }
  T& back() { return tail->data; }

  void clear() {
    node_t* n = head;
    while (n) {
      node_t* next = n->next;
      n->~node_t();
      freelist_t::putback_node(sizeof(node_t), n);
      n = next;
    }
    head = tail = nullptr;
    count = 0;
  }

  class iterator {
  public:
    explicit iterator(node_t* n) : cur(n) {}
    T& operator*() const { return cur->data; }
    T* operator->() const { return &cur->data; }
    iterator& operator++() {
      cur = cur->next;
      return *this;
    }
    bool operator!=(const iterator& o) const { return cur != o.cur; }
    bool operator==(const iterator& o) const { return cur == o.cur; }

  private:
    node_t* cur;
  };
  class const_iterator {
  public:
    explicit const_iterator(const node_t* n) : cur(n) {}
    const T& operator*() const { return cur->data; }
    const T* operator->() const { return &cur->data; }
    const_iterator& operator++() {
      cur = cur->next;
      return *this;
    }
    bool operator!=(const const_iterator& o) const { return cur != o.cur; }
    bool operator==(const const_iterator& o) const { return cur == o.cur; }

  private:
    const node_t* cur;
  };
  iterator begin() { return iterator(head); }
  iterator end() { return iterator(nullptr); }
  const_iterator begin() const { return const_iterator(head); }
  const_iterator end() const { return const_iterator(nullptr); }

  // Inserts before the first element for which `goes_before(value, element)` holds,
  // keeping the list ordered; used by hashtable_tpl's buckets.
  template <class Pred> void insert_ordered(T&& value, Pred goes_before) {
    node_t* prev = nullptr;
    node_t* n = head;
    while (n && !goes_before(value, n->data)) {
      prev = n;
      n = n->next;
    }
    node_t* fresh = new (freelist_t::gimme_node(sizeof(node_t))) node_t{std::move(value), n};
    if (prev) {
      prev->next = fresh;
    } else {
      head = fresh;
    }
    if (!n) tail = fresh;
    count++;
  }

private:
  void link(node_t* n) {
    if (tail) {
      tail->next = n;
    } else {
      head = n;
    }
    tail = n;
    count++;
  }
  void take(slist_tpl& other) {
    head = other.head;
    tail = other.tail;
    count = other.count;
    other.head = other.tail = nullptr;
    other.count = 0;
  }

  node_t* head = nullptr;
  node_t* tail = nullptr;
  uint32_t count = 0;
};

#endif
