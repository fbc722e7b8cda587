// The stand-in itself: what it tells of a misuse of references, and the few behaviours of the
// interfaces the backend's tests rely on.
#include <cstring>

#include "avec_standin.h"

namespace tarmilo {
namespace {

CFStringRef texte(const char* s) {
    return CFStringCreateWithBytes(kCFAllocatorDefault, reinterpret_cast<const UInt8*>(s),
                                   static_cast<CFIndex>(std::strlen(s)), kCFStringEncodingUTF8, false);
}

using Standin = AvecStandin;

TEST_F(Standin, DoubleLiberationEtReferenceInconnueSignalees) {
    CFStringRef s = texte("x");
    EXPECT_EQ(standin::objetsVivants(), 1);
    CFRelease(s);
    EXPECT_EQ(standin::objetsVivants(), 0);
    EXPECT_TRUE(standin::fautes().empty());
    CFRelease(s);
    int pasUnObjet = 0;
    CFRelease(&pasUnObjet);
    CFRetain(s);
    EXPECT_EQ(standin::fautes().size(), 3u);
    EXPECT_EQ(standin::objetsVivants(), 0);
    standin::remettreAZero();
}

TEST_F(Standin, UnTableauRetientSesMembresEtLesRelache) {
    CFStringRef s = texte("membre");
    const void* membres[] = {s, s};
    CFArrayRef t = CFArrayCreate(kCFAllocatorDefault, membres, 2, &kCFTypeArrayCallBacks);
    CFRelease(s);
    EXPECT_EQ(standin::objetsVivants(), 2) << "the array holds its member";
    EXPECT_EQ(CFStringGetLength(static_cast<CFStringRef>(CFArrayGetValueAtIndex(t, 1))), 6);
    CFRelease(t);
    EXPECT_EQ(standin::objetsVivants(), 0);
}

TEST_F(Standin, ConstantesJamaisComptees) {
    CFRelease(CFRetain(kCFBooleanTrue));
    CFRelease(kCFBooleanFalse);
    EXPECT_TRUE(CFBooleanGetValue(kCFBooleanTrue));
    EXPECT_EQ(CFGetTypeID(kCFBooleanFalse), CFBooleanGetTypeID());
    EXPECT_EQ(standin::objetsVivants(), 0);
}

TEST_F(Standin, ValeurAXLueSelonSaSorteSeulement) {
    const CGPoint p{1.5, -2};
    AXValueRef v = AXValueCreate(kAXValueTypeCGPoint, &p);
    CGSize taille{7, 7};
    EXPECT_FALSE(AXValueGetValue(v, kAXValueTypeCGSize, &taille));
    EXPECT_EQ(taille.width, 7) << "untouched";
    CGPoint lu{};
    EXPECT_TRUE(AXValueGetValue(v, kAXValueTypeCGPoint, &lu));
    EXPECT_EQ(lu.y, -2);
    CFRelease(v);
}

TEST_F(Standin, TexteUtf8InvalideEtEgalite) {
    EXPECT_EQ(texte("\xC3"), nullptr);
    EXPECT_EQ(texte("\xED\xA0\x80"), nullptr) << "a surrogate written in UTF-8";
    CFStringRef a = texte("é"), b = texte("é"), c = texte("e");
    const UniChar unites[] = {0xE9};
    CFStringRef d = CFStringCreateWithCharacters(kCFAllocatorDefault, unites, 1);
    EXPECT_TRUE(CFEqual(a, b));
    EXPECT_TRUE(CFEqual(a, d));
    EXPECT_FALSE(CFEqual(a, c));
    for (CFStringRef s : {a, b, c, d}) CFRelease(s);
}

TEST_F(Standin, ElementsEgauxSelonLeBureau) {
    Element app = bureau.application(7);
    AXUIElementRef a = standin::creerElementAX(app), b = AXUIElementCreateApplication(7),
                   s = AXUIElementCreateSystemWide();
    EXPECT_TRUE(CFEqual(a, b));
    EXPECT_FALSE(CFEqual(a, s));
    pid_t pid = 0;
    EXPECT_EQ(AXUIElementGetPid(b, &pid), kAXErrorSuccess);
    EXPECT_EQ(pid, 7);
    EXPECT_EQ(AXUIElementGetPid(nullptr, &pid), kAXErrorIllegalArgument);
    for (CFTypeRef r : {CFTypeRef(a), CFTypeRef(b), CFTypeRef(s)}) CFRelease(r);
}

}  // namespace
}  // namespace tarmilo
