// Stand-in of the CoreGraphics interface: geometry and the window server's list of windows,
// only what tarmilo's macOS backend and its tests use (see CoreFoundation/CoreFoundation.h).
#pragma once

#include <CoreFoundation/CoreFoundation.h>

extern "C" {

typedef double CGFloat;  // 64-bit platforms
struct CGPoint {
    CGFloat x;
    CGFloat y;
};
typedef struct CGPoint CGPoint;
struct CGSize {
    CGFloat width;
    CGFloat height;
};
typedef struct CGSize CGSize;
struct CGRect {
    CGPoint origin;
    CGSize size;
};
typedef struct CGRect CGRect;

bool CGRectMakeWithDictionaryRepresentation(CFDictionaryRef dict, CGRect* rect);

typedef uint32_t CGWindowID;
#define kCGNullWindowID ((CGWindowID)0)

// Options (CF_OPTIONS): the integer type, its values in an unnamed enumeration.
typedef uint32_t CGWindowListOption;
enum : uint32_t {
    kCGWindowListOptionAll = 0,
    kCGWindowListOptionOnScreenOnly = (1 << 0),
    kCGWindowListOptionOnScreenAboveWindow = (1 << 1),
    kCGWindowListOptionOnScreenBelowWindow = (1 << 2),
    kCGWindowListOptionIncludingWindow = (1 << 3),
    kCGWindowListExcludeDesktopElements = (1 << 4),
};

// Keys of a window dictionary.
extern const CFStringRef kCGWindowNumber;
extern const CFStringRef kCGWindowLayer;
extern const CFStringRef kCGWindowBounds;
extern const CFStringRef kCGWindowOwnerPID;
extern const CFStringRef kCGWindowAlpha;
extern const CFStringRef kCGWindowOwnerName;

CFArrayRef CGWindowListCopyWindowInfo(CGWindowListOption option, CGWindowID relativeToWindow);

}  // extern "C"
