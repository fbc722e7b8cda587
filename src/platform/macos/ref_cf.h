// A CoreFoundation reference owned by one holder: released exactly once, when the holder goes,
// on every path. Made from the result of a Create or Copy call (which hands over a reference)
// or, with `retenir`, from one got under the Get rule (which does not).
#pragma once

#include <CoreFoundation/CoreFoundation.h>

#include <utility>

namespace tarmilo::macos {

template <typename T>
class RefCF {
public:
    RefCF() = default;
    explicit RefCF(T ref) : ref_(ref) {}
    static RefCF retenir(T ref) {
        if (ref) CFRetain(ref);
        return RefCF(ref);
    }
    RefCF(RefCF&& autre) noexcept : ref_(std::exchange(autre.ref_, nullptr)) {}
    RefCF& operator=(RefCF&& autre) noexcept {
        RefCF(std::move(autre)).echanger(*this);
        return *this;
    }
    RefCF(const RefCF&) = delete;
    RefCF& operator=(const RefCF&) = delete;
    ~RefCF() {
        if (ref_) CFRelease(ref_);
    }

    T get() const { return ref_; }
    explicit operator bool() const { return ref_ != nullptr; }
    // Where a Copy call writes the reference it hands over; what was held is released first.
    T* sortie() {
        RefCF().echanger(*this);
        return &ref_;
    }

private:
    void echanger(RefCF& autre) noexcept { std::swap(ref_, autre.ref_); }
    T ref_ = nullptr;
};

}  // namespace tarmilo::macos
