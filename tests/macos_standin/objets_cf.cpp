// The stand-in of CoreFoundation: objects with type ids and reference counts, strings, numbers,
// booleans, arrays, dictionaries and URLs.
#include "objets_cf.h"

#include <utf8proc.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "standin.h"

namespace tarmilo::standin {
namespace {

struct Registre {
    // Every object made since the last reset, released ones included, so that a second release
    // of one is told apart from a release of a new object made at the same address.
    std::vector<std::unique_ptr<ObjetCF>> objets;
    std::unordered_map<const void*, ObjetCF*> parAdresse;
    long vivants = 0;
    std::vector<std::string> fautes;
    std::vector<std::string> typesAutres;  // type PREMIER_TYPE_AUTRE + i is named typesAutres[i]
};

Registre& registre() {
    static Registre r;
    return r;
}

void signaler(const std::string& faute) {
    std::fprintf(stderr, "stand-in macOS : %s\n", faute.c_str());
    registre().fautes.push_back(faute);
}

// The object behind a reference, released or not; null for a reference not made here.
ObjetCF* connu(CFTypeRef ref) {
    auto it = registre().parAdresse.find(ref);
    return it == registre().parAdresse.end() ? nullptr : it->second;
}

const char* const NOMS_DES_TYPES[] = {"",        "CFString",     "CFURL",           "CFNumber", "CFBoolean",
                                      "CFArray", "CFDictionary", "AXUIElement",     "AXValue",  "CFBundle",
                                      "CFNull",  "AXObserver",   "CFRunLoopSource", "CFRunLoop"};

template <typename T>
T lire(const void* p) {
    T t;
    std::memcpy(&t, p, sizeof t);
    return t;
}

// A number of a C type read from `p`.
template <typename T>
void remplir(NombreCF& n, const void* p) {
    const T v = lire<T>(p);
    n.flottant = std::is_floating_point_v<T>;
    if constexpr (std::is_floating_point_v<T>)
        n.reel = static_cast<double>(v);
    else
        n.entier = static_cast<int64_t>(v);
}

void remplirSelonType(NombreCF& n, CFNumberType sorte, const void* p) {
    switch (sorte) {
        case kCFNumberSInt8Type:
        case kCFNumberCharType: return remplir<int8_t>(n, p);
        case kCFNumberSInt16Type:
        case kCFNumberShortType: return remplir<int16_t>(n, p);
        case kCFNumberSInt32Type:
        case kCFNumberIntType: return remplir<int32_t>(n, p);
        case kCFNumberSInt64Type:
        case kCFNumberLongLongType: return remplir<int64_t>(n, p);
        case kCFNumberLongType:
        case kCFNumberCFIndexType:
        case kCFNumberNSIntegerType: return remplir<long>(n, p);
        case kCFNumberFloat32Type:
        case kCFNumberFloatType: return remplir<float>(n, p);
        case kCFNumberFloat64Type:
        case kCFNumberDoubleType:
        case kCFNumberCGFloatType: return remplir<double>(n, p);
    }
    abandonner("CFNumberCreate : type de nombre inconnu");
}

bool estReel(CFNumberType sorte) {
    return sorte == kCFNumberFloat64Type || sorte == kCFNumberDoubleType || sorte == kCFNumberCGFloatType;
}

// Whether a 64-bit integer survives the trip through a double.
bool exactEnReel(int64_t entier) {
    const double d = static_cast<double>(entier);
    return d >= -0x1p63 && d < 0x1p63 && static_cast<int64_t>(d) == entier;
}

}  // namespace

// --- Registry ---

ObjetCF* enregistrer(std::unique_ptr<ObjetCF> objet) {
    Registre& r = registre();
    ObjetCF* o = r.objets.emplace_back(std::move(objet)).get();
    r.parAdresse[o] = o;
    ++r.vivants;
    return o;
}

ObjetCF* constante(std::unique_ptr<ObjetCF> objet) {
    objet->constant = true;
    ObjetCF* o = objet.release();  // lives as long as the process, as the system's constants
    registre().parAdresse[o] = o;
    return o;
}

void abandonner(const std::string& message) {
    std::fprintf(stderr, "stand-in macOS : %s\n", message.c_str());
    std::abort();
}

ObjetCF& objet(CFTypeRef ref, const char* fonction) {
    ObjetCF* o = connu(ref);
    if (!o) abandonner(std::string(fonction) + " : référence inconnue ou nulle");
    if (o->compte == 0) abandonner(std::string(fonction) + " : objet déjà libéré");
    return *o;
}

void relacher(CFTypeRef ref) {
    ObjetCF* o = connu(ref);
    if (!o) return signaler("CFRelease d'une référence inconnue");
    if (o->constant) return;
    if (o->compte == 0) return signaler("CFRelease d'un objet déjà libéré (type " + std::to_string(o->type) + ")");
    if (--o->compte > 0) return;
    --registre().vivants;
    o->vider();
}

long objetsVivants() { return registre().vivants; }
const std::vector<std::string>& fautes() { return registre().fautes; }

void remettreAZero() {
    oublierObservateurs();
    Registre& r = registre();
    for (const auto& o : r.objets) r.parAdresse.erase(o.get());
    r.objets.clear();
    r.vivants = 0;
    r.fautes.clear();
}

CFTypeRef creerObjetDeType(const std::string& nom) {
    if (nom == NOMS_DES_TYPES[TYPE_NUL]) return kCFNull;
    auto& noms = registre().typesAutres;
    auto it = std::find(noms.begin(), noms.end(), nom);
    const auto indice = static_cast<CFTypeID>(it - noms.begin());
    if (it == noms.end()) noms.push_back(nom);
    return creer<AutreCF>(PREMIER_TYPE_AUTRE + indice);
}

// --- Text ---

std::optional<std::u16string> utf16(std::string_view utf8, bool strict) {
    std::u16string unites;
    unites.reserve(utf8.size());
    const auto* octets = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
    for (size_t i = 0; i < utf8.size();) {
        utf8proc_int32_t c = 0;
        const utf8proc_ssize_t lus = utf8proc_iterate(octets + i, static_cast<utf8proc_ssize_t>(utf8.size() - i), &c);
        if (lus < 1 && strict) return std::nullopt;
        if (lus < 1) c = 0xFFFD;
        i += lus < 1 ? 1 : static_cast<size_t>(lus);
        if (c >= 0x10000) {
            unites += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            unites += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            unites += static_cast<char16_t>(c);
        }
    }
    return unites;
}

std::string utf8(std::u16string_view utf16) {
    std::string texte;
    for (size_t i = 0; i < utf16.size(); ++i) {
        utf8proc_int32_t c = utf16[i];
        const bool paire =
            c >= 0xD800 && c < 0xDC00 && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 && utf16[i + 1] < 0xE000;
        if (paire) c = 0x10000 + ((c - 0xD800) << 10) + (utf16[++i] - 0xDC00);
        if (c >= 0xD800 && c < 0xE000) c = 0xFFFD;
        utf8proc_uint8_t octets[4];
        texte.append(reinterpret_cast<const char*>(octets), static_cast<size_t>(utf8proc_encode_char(c, octets)));
    }
    return texte;
}

const ChaineCF* nouvelleChaine(std::string_view texte) { return creer<ChaineCF>(*utf16(texte, false)); }

// --- Objects ---

Valeur ObjetCF::versValeur() const {
    return ValeurAutre{type < PREMIER_TYPE_AUTRE ? NOMS_DES_TYPES[type]
                                                 : registre().typesAutres[type - PREMIER_TYPE_AUTRE]};
}

bool ChaineCF::egal(const ObjetCF& autre) const { return static_cast<const ChaineCF&>(autre).unites == unites; }
Valeur ChaineCF::versValeur() const { return utf8(unites); }

Valeur UrlCF::versValeur() const { return Url{utf8(texte->unites)}; }
void UrlCF::vider() { relacher(texte); }

bool NombreCF::egal(const ObjetCF& autre) const {
    const auto& n = static_cast<const NombreCF&>(autre);
    return n.flottant == flottant && (flottant ? n.reel == reel : n.entier == entier);
}
Valeur NombreCF::versValeur() const { return Nombre{enReel()}; }

Valeur TableauCF::versValeur() const {
    Tableau t;
    for (CFTypeRef m : membres) t.push_back(objet(m, "AXUIElementSetAttributeValue").versValeur());
    return t;
}
void TableauCF::vider() {
    for (CFTypeRef m : membres) relacher(m);
    std::vector<CFTypeRef>().swap(membres);
}

void DictionnaireCF::vider() {
    for (const auto& [cle, valeur] : membres) {
        relacher(cle);
        relacher(valeur);
    }
    membres.clear();
}
CFTypeRef DictionnaireCF::valeurDe(std::u16string_view cle) const {
    for (const auto& [c, valeur] : membres)
        if (const auto* s = si<ChaineCF>(c, TYPE_CHAINE, "CFDictionaryGetValue"); s && s->unites == cle) return valeur;
    return nullptr;
}

bool ElementAX::egal(const ObjetCF& autre) const {
    return memeElement(simule, static_cast<const ElementAX&>(autre).simule);
}

size_t ValeurAX::taille(AXValueType sorte) {
    switch (sorte) {
        case kAXValueTypeCGPoint: return sizeof(CGPoint);
        case kAXValueTypeCGSize: return sizeof(CGSize);
        case kAXValueTypeCGRect: return sizeof(CGRect);
        case kAXValueTypeCFRange: return sizeof(CFRange);
        case kAXValueTypeAXError: return sizeof(AXError);
        default: return 0;
    }
}
ValeurAX::ValeurAX(AXValueType sorte, const void* contenu) : ObjetCF(TYPE_VALEUR_AX), sorte(sorte) {
    if (contenu) std::memcpy(octets.data(), contenu, taille(sorte));
}
Valeur ValeurAX::versValeur() const {
    switch (sorte) {
        case kAXValueTypeCGPoint: return Point{contenu<CGPoint>().x, contenu<CGPoint>().y};
        case kAXValueTypeCGSize: return Taille{contenu<CGSize>().width, contenu<CGSize>().height};
        case kAXValueTypeCGRect: {
            const auto r = contenu<CGRect>();
            return Rect{r.origin.x, r.origin.y, r.size.width, r.size.height};
        }
        case kAXValueTypeCFRange: return Plage{contenu<CFRange>().location, contenu<CFRange>().length};
        case kAXValueTypeAXError: return ErreurAX{contenu<AXError>()};
        default: return ObjetCF::versValeur();
    }
}

void BundleCF::vider() {
    if (identifiant && *identifiant) relacher(*identifiant);
    identifiant.reset();
}

// --- The simulated desktop's values as objects ---

namespace {

template <typename T>
CFTypeRef valeurAX(AXValueType sorte, const T& contenu) {
    return creer<ValeurAX>(sorte, &contenu);
}

CFTypeRef tableauDe(const Tableau& t) {
    auto* tableau = creer<TableauCF>();
    for (const Valeur& v : t) tableau->membres.push_back(versCF(v));
    return tableau;
}

CFTypeRef nombreDe(double reel) {
    auto* n = creer<NombreCF>();
    n->reel = reel;
    return n;
}

}  // namespace

CFTypeRef versCF(const Valeur& v) {
    if (const auto* s = v.si<std::string>()) return nouvelleChaine(*s);
    if (const auto* u = v.si<Url>()) return creer<UrlCF>(nouvelleChaine(u->absolue), std::nullopt);
    if (const auto* n = v.si<Nombre>()) return nombreDe(n->valeur);
    if (const auto* b = v.si<bool>()) return *b ? kCFBooleanTrue : kCFBooleanFalse;
    if (const auto* e = v.si<Element>()) return creer<ElementAX>(*e);
    if (const auto* t = v.tableau()) return tableauDe(*t);
    if (const auto* p = v.si<Point>()) return valeurAX(kAXValueTypeCGPoint, CGPoint{p->x, p->y});
    if (const auto* t = v.si<Taille>()) return valeurAX(kAXValueTypeCGSize, CGSize{t->largeur, t->hauteur});
    if (const auto* r = v.si<Rect>())
        return valeurAX(kAXValueTypeCGRect, CGRect{{r->x, r->y}, {r->largeur, r->hauteur}});
    if (const auto* p = v.si<Plage>()) return valeurAX(kAXValueTypeCFRange, CFRange{p->debut, p->longueur});
    if (const auto* e = v.si<ErreurAX>()) return valeurAX(kAXValueTypeAXError, static_cast<AXError>(e->code));
    return creerObjetDeType(v.si<ValeurAutre>()->type);
}

CFTypeRef dictionnaireDeRect(const Rect& r) {
    auto* d = creer<DictionnaireCF>();
    const std::pair<const char*, double> membres[] = {
        {"X", r.x}, {"Y", r.y}, {"Width", r.largeur}, {"Height", r.hauteur}};
    for (const auto& [cle, valeur] : membres) d->membres.emplace_back(nouvelleChaine(cle), nombreDe(valeur));
    return d;
}

}  // namespace tarmilo::standin

// ------------------------------------------------------------------------------------------------
// The CoreFoundation interface.

using namespace tarmilo::standin;

extern "C" {

const CFAllocatorRef kCFAllocatorDefault = nullptr;
const CFBooleanRef kCFBooleanTrue = ref<CFBooleanRef>(constante(std::make_unique<BooleenCF>(true)));
const CFBooleanRef kCFBooleanFalse = ref<CFBooleanRef>(constante(std::make_unique<BooleenCF>(false)));
const CFNullRef kCFNull = ref<CFNullRef>(constante(std::make_unique<AutreCF>(TYPE_NUL)));
const CFArrayCallBacks kCFTypeArrayCallBacks = {};
const CFDictionaryKeyCallBacks kCFTypeDictionaryKeyCallBacks = {};
const CFDictionaryValueCallBacks kCFTypeDictionaryValueCallBacks = {};

CFTypeRef CFRetain(CFTypeRef cf) {
    ObjetCF* o = connu(cf);
    if (!o || o->compte == 0) {
        signaler("CFRetain d'un objet inconnu ou déjà libéré");
        return cf;
    }
    if (!o->constant) ++o->compte;
    return cf;
}

void CFRelease(CFTypeRef cf) {
    if (!cf) abandonner("CFRelease(NULL)");
    relacher(cf);
}

CFTypeID CFGetTypeID(CFTypeRef cf) { return objet(cf, "CFGetTypeID").type; }

Boolean CFEqual(CFTypeRef cf1, CFTypeRef cf2) {
    const ObjetCF& a = objet(cf1, "CFEqual");
    const ObjetCF& b = objet(cf2, "CFEqual");
    return a.type == b.type && a.egal(b);
}

CFStringRef CFCopyTypeIDDescription(CFTypeID type_id) {
    const auto& autres = registre().typesAutres;
    if (type_id >= TYPE_CHAINE && type_id < PREMIER_TYPE_AUTRE)
        return ref<CFStringRef>(nouvelleChaine(NOMS_DES_TYPES[type_id]));
    if (type_id >= PREMIER_TYPE_AUTRE && type_id - PREMIER_TYPE_AUTRE < autres.size())
        return ref<CFStringRef>(nouvelleChaine(autres[type_id - PREMIER_TYPE_AUTRE]));
    return nullptr;
}

CFTypeID CFNullGetTypeID(void) { return TYPE_NUL; }

CFTypeID CFStringGetTypeID(void) { return TYPE_CHAINE; }

CFStringRef CFStringCreateWithBytes(CFAllocatorRef, const UInt8* bytes, CFIndex numBytes, CFStringEncoding encoding,
                                    Boolean isExternalRepresentation) {
    if (encoding != kCFStringEncodingUTF8 || isExternalRepresentation)
        abandonner("CFStringCreateWithBytes : seul l'UTF-8 sans représentation externe est simulé");
    auto unites = utf16(std::string_view(reinterpret_cast<const char*>(bytes), static_cast<size_t>(numBytes)), true);
    return unites ? ref<CFStringRef>(creer<ChaineCF>(std::move(*unites))) : nullptr;
}

CFStringRef CFStringCreateWithCharacters(CFAllocatorRef, const UniChar* chars, CFIndex numChars) {
    return ref<CFStringRef>(creer<ChaineCF>(std::u16string(chars, chars + numChars)));
}

// One constant per text, as the compiler makes one object per literal; the table lives as long as
// they do.
CFStringRef __CFStringMakeConstantString(const char* cStr) {
    static auto& constantes = *new std::unordered_map<std::string, const ObjetCF*>;
    const ObjetCF*& c = constantes[cStr];
    if (!c) c = constante(std::make_unique<ChaineCF>(*utf16(cStr, false)));
    return ref<CFStringRef>(c);
}

CFIndex CFStringGetLength(CFStringRef theString) {
    return static_cast<CFIndex>(exiger<ChaineCF>(theString, TYPE_CHAINE, "CFStringGetLength").unites.size());
}

void CFStringGetCharacters(CFStringRef theString, CFRange range, UniChar* buffer) {
    const auto& unites = exiger<ChaineCF>(theString, TYPE_CHAINE, "CFStringGetCharacters").unites;
    if (range.location < 0 || range.length < 0 || static_cast<size_t>(range.location + range.length) > unites.size())
        abandonner("CFStringGetCharacters : plage hors de la chaîne");
    std::copy_n(unites.begin() + range.location, range.length, buffer);
}

CFTypeID CFNumberGetTypeID(void) { return TYPE_NOMBRE; }

CFNumberRef CFNumberCreate(CFAllocatorRef, CFNumberType theType, const void* valuePtr) {
    auto* n = creer<NombreCF>();
    remplirSelonType(*n, theType, valuePtr);
    return ref<CFNumberRef>(n);
}

// Only reading as a double is simulated: it is all the backend asks.
Boolean CFNumberGetValue(CFNumberRef number, CFNumberType theType, void* valuePtr) {
    const auto& n = exiger<NombreCF>(number, TYPE_NOMBRE, "CFNumberGetValue");
    if (!estReel(theType)) abandonner("CFNumberGetValue : seule la lecture en double est simulée");
    const double reel = n.enReel();
    std::memcpy(valuePtr, &reel, sizeof reel);
    return n.flottant || exactEnReel(n.entier);
}

CFTypeID CFBooleanGetTypeID(void) { return TYPE_BOOLEEN; }

Boolean CFBooleanGetValue(CFBooleanRef boolean) {
    return exiger<BooleenCF>(boolean, TYPE_BOOLEEN, "CFBooleanGetValue").valeur;
}

CFTypeID CFArrayGetTypeID(void) { return TYPE_TABLEAU; }

CFArrayRef CFArrayCreate(CFAllocatorRef, const void** values, CFIndex numValues, const CFArrayCallBacks* callBacks) {
    if (callBacks != &kCFTypeArrayCallBacks) abandonner("CFArrayCreate : seul kCFTypeArrayCallBacks est simulé");
    auto* t = creer<TableauCF>();
    for (CFIndex i = 0; i < numValues; ++i) t->membres.push_back(CFRetain(values[i]));
    return ref<CFArrayRef>(t);
}

CFIndex CFArrayGetCount(CFArrayRef theArray) {
    return static_cast<CFIndex>(exiger<TableauCF>(theArray, TYPE_TABLEAU, "CFArrayGetCount").membres.size());
}

const void* CFArrayGetValueAtIndex(CFArrayRef theArray, CFIndex idx) {
    const auto& membres = exiger<TableauCF>(theArray, TYPE_TABLEAU, "CFArrayGetValueAtIndex").membres;
    if (idx < 0 || static_cast<size_t>(idx) >= membres.size())
        abandonner("CFArrayGetValueAtIndex : indice hors du tableau");
    return membres[static_cast<size_t>(idx)];
}

CFTypeID CFDictionaryGetTypeID(void) { return TYPE_DICTIONNAIRE; }

CFDictionaryRef CFDictionaryCreate(CFAllocatorRef, const void** keys, const void** values, CFIndex numValues,
                                   const CFDictionaryKeyCallBacks* keyCallBacks,
                                   const CFDictionaryValueCallBacks* valueCallBacks) {
    if (keyCallBacks != &kCFTypeDictionaryKeyCallBacks || valueCallBacks != &kCFTypeDictionaryValueCallBacks)
        abandonner("CFDictionaryCreate : seuls les appels de rappel kCFType sont simulés");
    auto* d = creer<DictionnaireCF>();
    for (CFIndex i = 0; i < numValues; ++i) d->membres.emplace_back(CFRetain(keys[i]), CFRetain(values[i]));
    return ref<CFDictionaryRef>(d);
}

CFIndex CFDictionaryGetCount(CFDictionaryRef theDict) {
    return static_cast<CFIndex>(
        exiger<DictionnaireCF>(theDict, TYPE_DICTIONNAIRE, "CFDictionaryGetCount").membres.size());
}

void CFDictionaryGetKeysAndValues(CFDictionaryRef theDict, const void** keys, const void** values) {
    const auto& membres = exiger<DictionnaireCF>(theDict, TYPE_DICTIONNAIRE, "CFDictionaryGetKeysAndValues").membres;
    for (size_t i = 0; i < membres.size(); ++i) {
        if (keys) keys[i] = membres[i].first;
        if (values) values[i] = membres[i].second;
    }
}

CFTypeID CFURLGetTypeID(void) { return TYPE_URL; }

// Only URLs without a base are simulated; one without a scheme cannot be made absolute.
CFURLRef CFURLCreateWithString(CFAllocatorRef, CFStringRef URLString, CFURLRef baseURL) {
    if (baseURL) abandonner("CFURLCreateWithString : une adresse de base n'est pas simulée");
    const auto& texte = exiger<ChaineCF>(URLString, TYPE_CHAINE, "CFURLCreateWithString");
    CFRetain(URLString);
    return ref<CFURLRef>(creer<UrlCF>(&texte, std::nullopt));
}

CFURLRef CFURLCreateFromFileSystemRepresentation(CFAllocatorRef, const UInt8* buffer, CFIndex bufLen, Boolean) {
    std::string chemin(reinterpret_cast<const char*>(buffer), static_cast<size_t>(bufLen));
    return ref<CFURLRef>(creer<UrlCF>(nouvelleChaine("file://" + chemin), std::move(chemin)));
}

// A URL without a base, the only kind simulated, is its own absolute form, relative or not.
CFURLRef CFURLCopyAbsoluteURL(CFURLRef relativeURL) {
    exiger<UrlCF>(relativeURL, TYPE_URL, "CFURLCopyAbsoluteURL");
    return static_cast<CFURLRef>(CFRetain(relativeURL));
}

CFStringRef CFURLGetString(CFURLRef anURL) {
    return ref<CFStringRef>(exiger<UrlCF>(anURL, TYPE_URL, "CFURLGetString").texte);
}

Boolean CFURLGetFileSystemRepresentation(CFURLRef url, Boolean, UInt8* buffer, CFIndex maxBufLen) {
    const auto& chemin = exiger<UrlCF>(url, TYPE_URL, "CFURLGetFileSystemRepresentation").chemin;
    if (!chemin || static_cast<CFIndex>(chemin->size()) >= maxBufLen) return false;
    std::memcpy(buffer, chemin->c_str(), chemin->size() + 1);
    return true;
}

}  // extern "C"
