// CSharedPtr: the toolkit's reference-counted pointer, used for tag trees, their
// documents and parsers (see TagNode.h, TagParser.h).
//
// The count lives in a control block of its own, allocated when a new object is
// wrapped. Counts change only by atomic increments and decrements, so copies of
// one pointer may be made and dropped on any number of threads at once; a single
// CSharedPtr object itself is not to be written on one thread while another reads
// it. The object goes when the last pointer to it goes, deleted as the type it
// was wrapped as (so a pointer to a base may be the last one).
//
// Assignment takes the new reference before it releases the old one, so
// assigning a pointer that is reachable only through the old value (a child of a
// tree held only by this pointer, say) is safe.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <utility>

// The control block shared by every copy of one pointer. It is made where the
// object is wrapped and deletes the object with that code, so a library that only
// holds and drops pointers (the host holding cached parsers) needs neither the
// held type's definition nor its type information.
struct CSharedPtrBlock {
  CSharedPtrBlock() = default;
  CSharedPtrBlock(const CSharedPtrBlock&) = delete;
  CSharedPtrBlock& operator=(const CSharedPtrBlock&) = delete;
  // Deletes the object and the block.
  virtual void Dispose() = 0;

  std::atomic<int32_t> refs{1};

 protected:
  virtual ~CSharedPtrBlock() = default;
};

template <typename T>
struct CSharedPtrBlockFor final : CSharedPtrBlock {
  explicit CSharedPtrBlockFor(T* held) : object(held) {}
  void Dispose() override {
    delete object;
    delete this;
  }
  T* object;
};

// An object and its block in one allocation (see CSharedPtr::Make).
template <typename T>
struct CSharedPtrInlineBlock final : CSharedPtrBlock {
  template <typename... Args>
  explicit CSharedPtrInlineBlock(Args&&... args) : value(std::forward<Args>(args)...) {}
  void Dispose() override { delete this; }
  T value;
};

class CSharedPtrArena;

template <typename T>
class CSharedPtr {
 public:
  // A new object built from `args`, wrapped (count 1), with its block in the same
  // allocation.
  template <typename... Args>
  static CSharedPtr Make(Args&&... args) {
    auto* block = new CSharedPtrInlineBlock<T>(std::forward<Args>(args)...);
    CSharedPtr p;
    p.object_ = &block->value;
    p.block_ = block;
    return p;
  }

  // An empty pointer: no object, no block.
  CSharedPtr() = default;

  // Takes ownership of a newly created object (count 1). A null object gives an
  // empty pointer.
  explicit CSharedPtr(T* newObject) : object_(newObject) {
    if (object_)
      block_ = new CSharedPtrBlockFor<T>(object_);
  }

  CSharedPtr(const CSharedPtr& other) : object_(other.object_), block_(other.block_) { Acquire(); }

  CSharedPtr(CSharedPtr&& other) noexcept : object_(other.object_), block_(other.block_) {
    other.object_ = nullptr;
    other.block_ = nullptr;
  }

  // A pointer to a base class shares the count of the derived one.
  template <typename U, typename = std::enable_if_t<std::is_convertible<U*, T*>::value>>
  CSharedPtr(const CSharedPtr<U>& other)  // NOLINT(google-explicit-constructor)
      : object_(other.object_), block_(other.block_) {
    Acquire();
  }

  template <typename U, typename = std::enable_if_t<std::is_convertible<U*, T*>::value>>
  CSharedPtr(CSharedPtr<U>&& other) noexcept  // NOLINT(google-explicit-constructor)
      : object_(other.object_), block_(other.block_) {
    other.object_ = nullptr;
    other.block_ = nullptr;
  }

  ~CSharedPtr() { Release(); }

  // The new value is taken (a copy is made) before the old one is released.
  CSharedPtr& operator=(const CSharedPtr& other) {
    if (this != &other) {
      CSharedPtr taken(other);
      Swap(taken);
    }
    return *this;
  }

  CSharedPtr& operator=(CSharedPtr&& other) noexcept {
    if (this != &other) {
      CSharedPtr taken(std::move(other));
      Swap(taken);
    }
    return *this;
  }

  // Drops this pointer's reference; the pointer is empty afterwards.
  void Reset() {
    CSharedPtr empty;
    Swap(empty);
  }

  void Swap(CSharedPtr& other) noexcept {
    std::swap(object_, other.object_);
    std::swap(block_, other.block_);
  }

  T* Get() const { return object_; }
  T* operator->() const { return object_; }
  T& operator*() const { return *object_; }
  explicit operator bool() const { return object_ != nullptr; }
  bool IsEmpty() const { return object_ == nullptr; }

  // The number of pointers that share the object (0 for an empty pointer). Exact
  // only while no other thread copies or drops one of them; 1 means this pointer
  // is the only one, which no other thread can change.
  int32_t UseCount() const { return block_ ? block_->refs.load(std::memory_order_acquire) : 0; }

 private:
  template <typename U>
  friend class CSharedPtr;
  friend class CSharedPtrArena;

  void Acquire() {
    if (block_)
      block_->refs.fetch_add(1, std::memory_order_relaxed);
  }

  void Release() {
    if (!block_)
      return;
    if (block_->refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
      block_->Dispose();
    object_ = nullptr;
    block_ = nullptr;
  }

  T* object_ = nullptr;
  CSharedPtrBlock* block_ = nullptr;
};

template <typename T, typename U>
bool operator==(const CSharedPtr<T>& a, const CSharedPtr<U>& b) {
  return a.Get() == b.Get();
}

template <typename T, typename U>
bool operator!=(const CSharedPtr<T>& a, const CSharedPtr<U>& b) {
  return a.Get() != b.Get();
}

// Storage for many small objects that are made together on one thread, such as
// the nodes and attributes of one parsed tree: each object and its block are cut
// from large chunks instead of being allocated one by one, and the chunks are
// freed together once nothing in them is alive.
//
// Every object made here holds the arena, and so does its maker until it calls
// Release. A pointer to any object of the arena therefore keeps the whole arena's
// memory (not the other objects, which still go when their counts reach 0); an
// object made here stays valid for as long as some pointer holds it, wherever the
// maker or the other objects went.
//
// Threads: Make is called only by the maker, on one thread, while it holds the
// arena. The objects' pointers may be copied and dropped on any thread; the last
// one to go, on whatever thread, frees the chunks.
class CSharedPtrArena {
 public:
  // A new arena held by the caller; the first chunk has room for about
  // `firstChunk` bytes.
  static CSharedPtrArena* Create(size_t firstChunk) { return new CSharedPtrArena(firstChunk); }

  CSharedPtrArena(const CSharedPtrArena&) = delete;
  CSharedPtrArena& operator=(const CSharedPtrArena&) = delete;

  // A new object built from `args`, wrapped (count 1), stored in the arena.
  template <typename T, typename... Args>
  CSharedPtr<T> Make(Args&&... args) {
    void* place = Allocate(sizeof(Block<T>), alignof(Block<T>));
    auto* block = new (place) Block<T>(this, std::forward<Args>(args)...);
    TakeHold();
    CSharedPtr<T> p;
    p.object_ = &block->value;
    p.block_ = block;
    return p;
  }

  // The maker lets go of the arena (once, on its thread; it makes nothing more).
  // The chunks go with the last of the maker and the objects.
  void Release() {
    const int64_t count = 1 + spare_;
    spare_ = 0;
    Drop(count);
  }

 private:
  template <typename T>
  struct Block final : CSharedPtrBlock {
    template <typename... Args>
    explicit Block(CSharedPtrArena* owner, Args&&... args)
        : arena(owner), value(std::forward<Args>(args)...) {}
    // Ends the object in place and gives up its hold on the arena.
    void Dispose() override {
      CSharedPtrArena* owner = arena;
      this->~Block();
      owner->Drop(1);
    }
    CSharedPtrArena* arena;
    T value;
  };

  struct Chunk {
    Chunk* next;
    size_t size;  // bytes after the header
  };

  static constexpr size_t kHeader = (sizeof(Chunk) + alignof(std::max_align_t) - 1) /
                                    alignof(std::max_align_t) * alignof(std::max_align_t);
  static constexpr size_t kLargestChunk = size_t{1} << 20;

  explicit CSharedPtrArena(size_t firstChunk) : next_size_(firstChunk < 256 ? 256 : firstChunk) {}

  ~CSharedPtrArena() {
    while (chunks_) {
      Chunk* next = chunks_->next;
      ::operator delete(chunks_);
      chunks_ = next;
    }
  }

  void* Allocate(size_t size, size_t align) {
    size_t at = (used_ + align - 1) / align * align;
    if (!chunks_ || at + size > chunks_->size) {
      size_t room = next_size_ > size ? next_size_ : size;
      auto* chunk = static_cast<Chunk*>(::operator new(kHeader + room));
      chunk->next = chunks_;
      chunk->size = room;
      chunks_ = chunk;
      if (next_size_ < kLargestChunk)
        next_size_ *= 2;
      at = 0;
    }
    used_ = at + size;
    return reinterpret_cast<unsigned char*>(chunks_) + kHeader + at;
  }

  // Each object made needs a hold; the maker takes them in batches, so that
  // making costs no atomic step each.
  void TakeHold() {
    if (spare_ == 0) {
      holds_.fetch_add(kHoldBatch, std::memory_order_relaxed);
      spare_ = kHoldBatch;
    }
    --spare_;
  }

  static constexpr int64_t kHoldBatch = 256;

  void Drop(int64_t count) {
    if (holds_.fetch_sub(count, std::memory_order_acq_rel) == count)
      delete this;
  }

  std::atomic<int64_t> holds_{1};
  // The maker's side, touched only by the maker while it holds the arena.
  int64_t spare_ = 0;  // holds taken ahead for objects not made yet
  Chunk* chunks_ = nullptr;
  size_t used_ = 0;  // bytes taken from the newest chunk
  size_t next_size_;
};
