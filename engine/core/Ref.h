#pragma once
// Reference counting: create() hands out autoreleased objects, owners retain them.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

class Ref {
public:
    void retain();
    // Drops one reference; the object deletes itself at zero.
    void release();
    // Hands one reference to the autorelease pool, released at the end of the frame.
    Ref* autorelease();
    unsigned getReferenceCount() const { return refCount_; }

protected:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;

public:
    virtual ~Ref();

private:
    unsigned refCount_ = 1;
};

// The per-frame pool; the director drains it after drawing.
class AutoreleasePool {
public:
    static AutoreleasePool& instance();
    void add(Ref* object) { objects_.push_back(object); }
    // Releases every object handed over so far, including ones added while draining.
    void clear();
    bool contains(const Ref* object) const;
    size_t size() const { return objects_.size(); }

private:
    std::vector<Ref*> objects_;
};

// Holds a reference for as long as it lives.
template <class T>
class RefPtr {
public:
    RefPtr() = default;
    RefPtr(T* p) : p_(p) { if (p_) p_->retain(); }
    RefPtr(const RefPtr& o) : RefPtr(o.p_) {}
    RefPtr& operator=(const RefPtr& o) { reset(o.p_); return *this; }
    RefPtr& operator=(T* p) { reset(p); return *this; }
    ~RefPtr() { if (p_) p_->release(); }
    void reset(T* p = nullptr) {
        if (p) p->retain();
        if (p_) p_->release();
        p_ = p;
    }
    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_ = nullptr;
};

// A vector that retains what it holds.
template <class T>
class RefVector {
public:
    RefVector() = default;
    RefVector(const RefVector& o) : items_(o.items_) { for (T* p : items_) p->retain(); }
    RefVector& operator=(const RefVector& o) {
        if (this != &o) {
            for (T* p : o.items_) p->retain();
            clear();
            items_ = o.items_;
        }
        return *this;
    }
    ~RefVector() { clear(); }
    void pushBack(T* p) {
        if (!p) return;
        p->retain();
        items_.push_back(p);
    }
    void insert(size_t index, T* p) {
        if (!p) return;
        p->retain();
        items_.insert(items_.begin() + static_cast<long>(index), p);
    }
    void erase(size_t index) {
        T* p = items_[index];
        items_.erase(items_.begin() + static_cast<long>(index));
        p->release();
    }
    void eraseObject(T* p) {
        for (size_t i = 0; i < items_.size(); ++i)
            if (items_[i] == p) { erase(i); return; }
    }
    void clear() {
        std::vector<T*> old;
        old.swap(items_);
        for (T* p : old) p->release();
    }
    bool contains(const T* p) const {
        for (T* q : items_) if (q == p) return true;
        return false;
    }
    long indexOf(const T* p) const {
        for (size_t i = 0; i < items_.size(); ++i) if (items_[i] == p) return static_cast<long>(i);
        return -1;
    }
    size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    T* at(size_t i) const { return items_[i]; }
    T* operator[](size_t i) const { return items_[i]; }
    T* front() const { return items_.front(); }
    T* back() const { return items_.back(); }
    typename std::vector<T*>::const_iterator begin() const { return items_.begin(); }
    typename std::vector<T*>::const_iterator end() const { return items_.end(); }
    const std::vector<T*>& raw() const { return items_; }
    // Reorders without touching reference counts.
    std::vector<T*>& rawMutable() { return items_; }

private:
    std::vector<T*> items_;
};

}  // namespace engine
