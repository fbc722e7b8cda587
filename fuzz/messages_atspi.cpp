// Fuzz target of the AT-SPI decoders: what the Linux backend reads of the replies and events an
// application sends on the accessibility bus. The input is one D-Bus message, in one of two
// forms chosen by the parity of its first byte:
//  - even: the rest is a whole message as it travels on the bus; libdbus checks it as a
//    connection does on receipt, and a message it refuses never reaches a decoder;
//  - odd: a message built from the input: its kind (a method return, an error, a signal of
//    an event the backend follows or of another), a D-Bus signature written out (ending with a
//    NUL byte) and values of that signature drawn from the rest of the input, with any nesting
//    of arrays, structs, dictionaries and variants.
// The first byte's upper bits choose the reply type the call awaited. A built message goes
// through the bus's wire form and back, as a received one does. Each decoder reads it:
// `reponseDe` (the outcome of the call), every argument as a value (`Arg`: its type, string,
// integers, members, dictionary entries, array members), a reference and a list of references,
// states, extents, a string, a name, a child count, interfaces, properties read one Get each put
// together, each attribute of a live read with the message as its reply, and `sorteDe` (an
// event). Checked, against the message read with libdbus's iterators alone:
// - a reply is a success exactly when it is a method return with the awaited arguments;
// - each value reads as what the message holds, a missing one (past the last argument or
//   member) as none;
// - a reference is null or names a bus and a valid object path as the message has them; a list
//   of references holds no null one and no more than the array's members;
// - states, extents, strings and child counts are those of the message when it holds that
//   shape, the defaults otherwise; interfaces are the known ones the message names; a name is
//   the string, cut to NOM_MAX bytes at a character's start when longer;
// - properties put together hold only the four properties, each of its own type;
// - an attribute read is a value of its attribute's kind, or an error;
// - an event is one of the followed kinds, told by its interface, member and first argument.
#include <dbus/dbus.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/linux/atspi_connexion.h"
#include "platform/linux/atspi_contexte.h"

namespace {

using namespace tarmilo;
using namespace tarmilo::linux_;

[[noreturn]] void echec(const char* quoi) {
    std::fprintf(stderr, "propriété violée : %s\n", quoi);
    std::abort();
}

void verifier(bool condition, const char* quoi) {
    if (!condition) echec(quoi);
}

// The reply types the backend's calls await (null accepts any).
constexpr const char* TYPES_REPONSE[] = {"(u)", "(au)", "(a{sv})", "(a(so))", "((iiii))", "(a{ss})",
                                         "(s)", "(as)", "(v)",     "((so))",  nullptr};
constexpr size_t NB_TYPES = std::size(TYPES_REPONSE);

constexpr const char* ERREURS[] = {"org.freedesktop.DBus.Error.UnknownMethod",
                                   "org.freedesktop.DBus.Error.UnknownObject",
                                   "org.freedesktop.DBus.Error.ServiceUnknown",
                                   "org.freedesktop.DBus.Error.NoReply",
                                   "org.freedesktop.DBus.Error.Timeout",
                                   "org.freedesktop.DBus.Error.InvalidArgs",
                                   "org.freedesktop.DBus.Error.UnknownInterface",
                                   "org.freedesktop.DBus.Error.UnknownProperty",
                                   "org.freedesktop.DBus.Error.Disconnected",
                                   "org.freedesktop.DBus.Error.Failed",
                                   "org.a11y.atspi.Error.Inconnue"};

struct Signal {
    const char* interface;
    const char* membre;
};
constexpr Signal SIGNAUX[] = {
    {"org.a11y.atspi.Event.Object", "ChildrenChanged"}, {"org.a11y.atspi.Event.Object", "PropertyChange"},
    {"org.a11y.atspi.Event.Object", "StateChanged"},    {"org.a11y.atspi.Event.Document", "LoadComplete"},
    {"org.a11y.atspi.Event.Document", "Reload"},        {"org.a11y.atspi.Event.Document", "AttributesChanged"},
    {"org.a11y.atspi.Event.Object", "BoundsChanged"},   {"org.a11y.atspi.Event.Window", "Activate"}};

constexpr const char* CLES[] = {"Name", "Description", "Parent", "ChildCount", "URI", "DocURL", "ToolkitName"};
constexpr const char* ATTRIBUTS[] = {"AXRole",    "AXSubrole", "AXTitle",    "AXDescription", "AXValue",
                                     "AXURL",     "AXParent",  "AXChildren", "AXPosition",    "AXSize",
                                     "AXFocused", "AXEnabled", "AXInconnu"};

constexpr size_t VALEURS_MAX = 4096;      // values one built message holds at most
constexpr size_t REPETES_MAX = 1u << 20;  // bytes of repeated strings one built message holds at most
constexpr int VARIANTES_MAX = 6;          // variants nested in one another at most
constexpr int PROFONDEUR_LECTURE = 3;     // levels of members and array members each decoder is tried on
constexpr int LARGEUR_LECTURE = 4;        // members and array members tried at each level

// The input, read from the front; past its end every byte reads 0.
class Source {
public:
    Source(const uint8_t* d, size_t n) : d_(d), n_(n) {}
    uint8_t octet() { return i_ < n_ ? d_[i_++] : 0; }
    bool vide() const { return i_ >= n_; }
    size_t reste() const { return n_ - i_; }
    // The bytes up to the next NUL (or the end), the NUL consumed.
    std::string jusquANul() {
        std::string s;
        while (i_ < n_ && d_[i_]) s.push_back(static_cast<char>(d_[i_++]));
        if (i_ < n_) ++i_;
        return s;
    }
    template <class T>
    T entier() {
        T v{};
        for (size_t k = 0; k < sizeof(T); ++k) v = static_cast<T>((static_cast<uint64_t>(v) << 8) | octet());
        return v;
    }
    size_t valeurs = 0;
    size_t repetes = 0;  // bytes of repeated strings so far

private:
    const uint8_t* d_;
    size_t n_;
    size_t i_ = 0;
};

// A string of the input, as UTF-8 without NUL (libdbus sends no other): its length in a byte,
// 255 followed by two more bytes for a long one; or 254, two bytes N and a byte repeated 4N
// times (a name of megabytes, within REPETES_MAX per message) before such a length and its bytes.
std::string chaine(Source& s) {
    size_t n = s.octet();
    std::string t;
    if (n == 254) {
        const size_t fois = std::min<size_t>(4u * s.entier<uint16_t>(), REPETES_MAX - s.repetes);
        s.repetes += fois;
        t.assign(fois, static_cast<char>(s.octet()));
        n = s.octet();  // then the bytes that follow them
    }
    if (n == 255) n += s.entier<uint16_t>();
    n = std::min(n, s.reste());  // beside the repeated bytes, the message is never larger than the input
    for (size_t k = 0; k < n; ++k) t.push_back(static_cast<char>(s.octet()));
    if (!dbus_validate_utf8(t.c_str(), nullptr) || t.find('\0') != std::string::npos)
        for (char& c : t) c = static_cast<char>((c & 0x7f) ? (c & 0x7f) : 'x');
    return t;
}

std::string chemin(Source& s) {
    static constexpr char LETTRES[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_";
    const int choix = s.octet() % 8;
    if (choix == 0) return "/";
    if (choix == 1) return "/org/a11y/atspi/null";
    if (choix == 2) return RACINE;
    std::string c;
    for (int k = 2; k < choix; ++k) {
        c += '/';
        for (int l = 0, n = 1 + s.octet() % 8; l < n; ++l) c += LETTRES[s.octet() % (sizeof(LETTRES) - 1)];
    }
    return c;
}

bool ajouter(DBusMessageIter* it, DBusSignatureIter* sig, Source& s, int variantes);

// Appends the values of every complete type of `signature`, in order.
bool ajouterTout(DBusMessageIter* it, const char* signature, Source& s, int variantes) {
    if (!*signature) return true;
    DBusSignatureIter sig;
    dbus_signature_iter_init(&sig, signature);
    do {
        if (!ajouter(it, &sig, s, variantes)) return false;
    } while (dbus_signature_iter_next(&sig));
    return true;
}

bool ajouterConteneur(DBusMessageIter* it, DBusSignatureIter* sig, Source& s, int variantes) {
    const int type = dbus_signature_iter_get_current_type(sig);
    DBusSignatureIter dedans;
    std::string signatureDedans;
    size_t nombre = 1;
    if (type == DBUS_TYPE_VARIANT) {
        signatureDedans = s.jusquANul();
        if (variantes >= VARIANTES_MAX || !dbus_signature_validate_single(signatureDedans.c_str(), nullptr) ||
            signatureDedans.find('h') != std::string::npos)
            signatureDedans = "i";
    } else {
        dbus_signature_iter_recurse(sig, &dedans);
        if (type == DBUS_TYPE_ARRAY) {
            char* e = dbus_signature_iter_get_signature(&dedans);
            signatureDedans = e;
            dbus_free(e);
            nombre = s.octet();
            if (nombre == 255) nombre += s.entier<uint16_t>();
        }
    }
    DBusMessageIter sous;
    if (!dbus_message_iter_open_container(it, type, signatureDedans.empty() ? nullptr : signatureDedans.c_str(), &sous))
        return false;
    bool ok = true;
    if (type == DBUS_TYPE_VARIANT) {
        ok = ajouterTout(&sous, signatureDedans.c_str(), s, variantes + 1);
    } else if (type == DBUS_TYPE_ARRAY) {
        for (size_t k = 0; ok && k < nombre && s.valeurs < VALEURS_MAX && !s.vide(); ++k) {
            DBusSignatureIter element = dedans;
            ok = ajouter(&sous, &element, s, variantes);
        }
    } else {
        do {
            ok = ajouter(&sous, &dedans, s, variantes);
        } while (ok && dbus_signature_iter_next(&dedans));
    }
    if (!ok) {
        dbus_message_iter_abandon_container(it, &sous);
        return false;
    }
    return dbus_message_iter_close_container(it, &sous);
}

// Appends one value of the complete type at `sig`, drawn from the input.
bool ajouter(DBusMessageIter* it, DBusSignatureIter* sig, Source& s, int variantes) {
    ++s.valeurs;
    const int type = dbus_signature_iter_get_current_type(sig);
    auto basique = [&](auto v) { return dbus_message_iter_append_basic(it, type, &v); };
    switch (type) {
        case DBUS_TYPE_BYTE: return basique(s.octet());
        case DBUS_TYPE_BOOLEAN: return basique(static_cast<dbus_bool_t>(s.octet() & 1));
        case DBUS_TYPE_INT16: return basique(s.entier<dbus_int16_t>());
        case DBUS_TYPE_UINT16: return basique(s.entier<dbus_uint16_t>());
        case DBUS_TYPE_INT32: return basique(s.entier<dbus_int32_t>());
        case DBUS_TYPE_UINT32: return basique(s.entier<dbus_uint32_t>());
        case DBUS_TYPE_INT64: return basique(s.entier<dbus_int64_t>());
        case DBUS_TYPE_UINT64: return basique(s.entier<dbus_uint64_t>());
        case DBUS_TYPE_DOUBLE: {
            const uint64_t bits = s.entier<uint64_t>();
            double d = 0;
            std::memcpy(&d, &bits, sizeof d);
            return basique(d);
        }
        case DBUS_TYPE_STRING: {
            const std::string t = chaine(s);
            return basique(t.c_str());
        }
        case DBUS_TYPE_OBJECT_PATH: {
            const std::string c = chemin(s);
            return basique(c.c_str());
        }
        case DBUS_TYPE_SIGNATURE: {
            std::string g = s.jusquANul();
            if (!dbus_signature_validate(g.c_str(), nullptr)) g.clear();
            return basique(g.c_str());
        }
        default: return ajouterConteneur(it, sig, s, variantes);
    }
}

using MessageTenu = std::unique_ptr<DBusMessage, decltype(&dbus_message_unref)>;

// The message built from the input (odd first byte), through its wire form; null when the
// input describes none.
MessageTenu construire(Source& s) {
    MessageTenu rien(nullptr, &dbus_message_unref);
    const int sorte = s.octet() % 3;
    const uint8_t choix = s.octet();
    const std::string signature = s.jusquANul();
    if (!dbus_signature_validate(signature.c_str(), nullptr) || signature.find('h') != std::string::npos) return rien;
    const int types[] = {DBUS_MESSAGE_TYPE_METHOD_RETURN, DBUS_MESSAGE_TYPE_ERROR, DBUS_MESSAGE_TYPE_SIGNAL};
    MessageTenu m(dbus_message_new(types[sorte]), &dbus_message_unref);
    if (!m) return rien;
    if (sorte == 2) {
        const Signal& sig = SIGNAUX[choix % std::size(SIGNAUX)];
        dbus_message_set_path(m.get(), chemin(s).c_str());
        dbus_message_set_interface(m.get(), sig.interface);
        dbus_message_set_member(m.get(), sig.membre);
    } else {
        dbus_message_set_reply_serial(m.get(), 7);
        if (sorte == 1) dbus_message_set_error_name(m.get(), ERREURS[choix % std::size(ERREURS)]);
    }
    dbus_message_set_sender(m.get(), ":1.42");
    dbus_message_set_serial(m.get(), 9);
    DBusMessageIter it;
    dbus_message_iter_init_append(m.get(), &it);
    if (!ajouterTout(&it, signature.c_str(), s, 0)) return rien;
    char* octets = nullptr;
    int longueur = 0;
    if (!dbus_message_marshal(m.get(), &octets, &longueur)) return rien;
    MessageTenu recu(dbus_message_demarshal(octets, longueur, nullptr), &dbus_message_unref);
    dbus_free(octets);
    return recu;
}

// --- The message read with libdbus alone -----------------------------------------------------

// The iterator at a variant's content, unboxed once, as `Arg` does.
DBusMessageIter deballer(DBusMessageIter it) {
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT) return it;
    DBusMessageIter dedans;
    dbus_message_iter_recurse(&it, &dedans);
    return dedans;
}

const char* texte(DBusMessageIter it) {
    const int t = dbus_message_iter_get_arg_type(&it);
    if (t != DBUS_TYPE_STRING && t != DBUS_TYPE_OBJECT_PATH && t != DBUS_TYPE_SIGNATURE) return nullptr;
    const char* c = nullptr;
    dbus_message_iter_get_basic(&it, &c);
    return c;
}

template <class T>
bool basiqueEgal(DBusMessageIter it, int code, const std::optional<T>& lu) {
    if (dbus_message_iter_get_arg_type(&it) != code) return !lu;
    T v{};
    dbus_message_iter_get_basic(&it, &v);
    return lu && *lu == v;
}

// The members of a container at `it` (none for another value), each unboxed.
std::vector<DBusMessageIter> membres(DBusMessageIter it) {
    std::vector<DBusMessageIter> m;
    const int t = dbus_message_iter_get_arg_type(&it);
    if (t != DBUS_TYPE_STRUCT && t != DBUS_TYPE_DICT_ENTRY && t != DBUS_TYPE_ARRAY) return m;
    DBusMessageIter sous;
    dbus_message_iter_recurse(&it, &sous);
    for (; dbus_message_iter_get_arg_type(&sous) != DBUS_TYPE_INVALID; dbus_message_iter_next(&sous))
        m.push_back(t == DBUS_TYPE_ARRAY ? sous : deballer(sous));
    return m;
}

bool estReference(DBusMessageIter it, std::string& bus, std::string& chem) {
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_STRUCT) return false;
    std::vector<DBusMessageIter> m = membres(it);
    if (m.size() != 2 || dbus_message_iter_get_arg_type(&m[0]) != DBUS_TYPE_STRING ||
        dbus_message_iter_get_arg_type(&m[1]) != DBUS_TYPE_OBJECT_PATH)
        return false;
    bus = texte(m[0]);
    chem = texte(m[1]);
    return true;
}

// --- Each decoder on one value -----------------------------------------------------------------

void verifierReferences(const Arg& a, DBusMessageIter it) {
    std::string bus, chem;
    const Ref r = refDe(a);
    if (estReference(it, bus, chem)) {
        verifier(r.bus == bus && r.chemin == chem, "référence autre que celle du message");
    } else {
        verifier(r.bus.empty() && r.chemin.empty(), "référence lue d'une valeur qui n'en est pas une");
    }
    const std::vector<Ref> refs = refsDe(a);
    const bool tableau = dbus_message_iter_get_arg_type(&it) == DBUS_TYPE_ARRAY;
    size_t attendues = 0;
    if (tableau)
        for (DBusMessageIter e : membres(it))
            if (estReference(e, bus, chem) && !bus.empty() && chem != "/org/a11y/atspi/null") ++attendues;
    verifier(refs.size() == attendues, "liste de références autre que celle du message");
    for (const Ref& e : refs) {
        verifier(!estNulle(e), "référence nulle dans une liste");
        verifier(dbus_validate_path(e.chemin.c_str(), nullptr), "chemin d'objet invalide");
    }
}

void verifierFormes(const Arg& a, DBusMessageIter it) {
    const int type = dbus_message_iter_get_arg_type(&it);
    std::vector<DBusMessageIter> m = membres(it);
    // States: the first two words of an "au".
    const Etats etats = etatsDe(a);
    const bool au = type == DBUS_TYPE_ARRAY && dbus_message_iter_get_element_type(&it) == DBUS_TYPE_UINT32;
    for (size_t k = 0; k < 2; ++k) {
        dbus_uint32_t mot = 0;
        if (au && k < m.size()) dbus_message_iter_get_basic(&m[k], &mot);
        verifier(etats.mots[k] == mot, "états autres que ceux du message");
    }
    // Extents: each int32 member of a struct, 0 for any other.
    const Etendue e = etendueDe(a);
    const int32_t lus[] = {e.x, e.y, e.largeur, e.hauteur};
    for (size_t k = 0; k < 4; ++k) {
        dbus_int32_t v = 0;
        const bool structure = type == DBUS_TYPE_STRUCT || type == DBUS_TYPE_DICT_ENTRY;
        if (structure && k < m.size() && dbus_message_iter_get_arg_type(&m[k]) == DBUS_TYPE_INT32)
            dbus_message_iter_get_basic(&m[k], &v);
        verifier(lus[k] == v, "étendue autre que celle du message");
    }
    const std::string c = chaineDe(a);
    verifier(c == (type == DBUS_TYPE_STRING ? texte(it) : ""), "chaîne autre que celle du message");
    // A name: the string, or its first NOM_MAX bytes at most, whole characters.
    const std::string nom = nomDe(a);
    verifier(c.rfind(nom, 0) == 0, "nom qui n'ouvre pas la chaîne");
    verifier(c.size() <= NOM_MAX ? nom == c : nom.size() <= NOM_MAX && nom.size() + 3 >= NOM_MAX,
             "nom coupé ailleurs qu'aux NOM_MAX premiers octets");
    verifier(dbus_validate_utf8(nom.c_str(), nullptr), "nom coupé au milieu d'un caractère");
    dbus_int32_t n = -1;
    if (type == DBUS_TYPE_INT32) dbus_message_iter_get_basic(&it, &n);
    verifier(nombreEnfants(a) == n, "nombre d'enfants autre que celui du message");
    unsigned masque = 0;
    if (type == DBUS_TYPE_ARRAY)
        for (DBusMessageIter nom : m) {
            const std::string_view v = texte(nom) ? texte(nom) : "";
            if (v == "org.a11y.atspi.Component") masque |= B_ETENDUE;
            if (v == "org.a11y.atspi.Document") masque |= B_DOCUMENT;
            if (v == "org.a11y.atspi.Text") masque |= B_TEXTE;
            if (v == "org.a11y.atspi.Collection") masque |= OFFRE_COLLECTION;
        }
    verifier(masqueInterfaces(a) == masque, "interfaces autres que celles du message");
}

// The value of `cle` in a dictionary with string keys, the first entry with that key.
bool entreeAttendue(DBusMessageIter it, const char* cle, DBusMessageIter& valeur) {
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_ARRAY) return false;
    for (DBusMessageIter e : membres(it)) {
        std::vector<DBusMessageIter> kv = membres(e);
        const int t = dbus_message_iter_get_arg_type(&e);
        if ((t != DBUS_TYPE_STRUCT && t != DBUS_TYPE_DICT_ENTRY) || kv.size() < 2) continue;
        if (texte(kv[0]) && std::strcmp(texte(kv[0]), cle) == 0) {
            valeur = kv[1];
            return true;
        }
    }
    return false;
}

void verifierArg(const Arg& a, DBusMessageIter it, int profondeur) {
    const int type = dbus_message_iter_get_arg_type(&it);
    verifier(a.type() == type, "type autre que celui du message");
    verifier(static_cast<bool>(a) == (type != DBUS_TYPE_INVALID), "valeur présente sans type");
    const char* c = a.chaine();
    verifier((c == nullptr) == (texte(it) == nullptr), "texte lu d'une valeur qui n'en est pas un");
    if (c) verifier(std::strcmp(c, texte(it)) == 0, "texte autre que celui du message");
    verifier(basiqueEgal<dbus_uint32_t>(it, DBUS_TYPE_UINT32, a.u32()), "uint32 autre que celui du message");
    verifier(basiqueEgal<dbus_int32_t>(it, DBUS_TYPE_INT32, a.i32()), "int32 autre que celui du message");
    verifierReferences(a, it);
    verifierFormes(a, it);
    for (const char* cle : CLES) {
        DBusMessageIter v;
        const Arg e = a.entree(cle);
        if (!entreeAttendue(it, cle, v)) {
            verifier(!e, "entrée trouvée absente du message");
        } else if (profondeur > 0) {
            verifierArg(e, v, profondeur - 1);
        }
    }
    if (profondeur == 0) return;
    std::vector<DBusMessageIter> m = membres(it);
    const bool structure = type == DBUS_TYPE_STRUCT || type == DBUS_TYPE_DICT_ENTRY;
    for (int k = 0; k <= LARGEUR_LECTURE; ++k) {
        const Arg mk = a.membre(static_cast<size_t>(k));
        if (structure && static_cast<size_t>(k) < m.size()) {
            verifierArg(mk, m[static_cast<size_t>(k)], profondeur - 1);
        } else {
            verifier(!mk, "membre lu au-delà du dernier");
        }
    }
    size_t vus = 0;
    a.pourChaque([&](const Arg& e) {
        verifier(type == DBUS_TYPE_ARRAY && vus < m.size(), "membre de tableau au-delà du dernier");
        if (vus < static_cast<size_t>(LARGEUR_LECTURE)) verifierArg(e, m[vus], profondeur - 1);
        ++vus;
    });
    verifier(vus == (type == DBUS_TYPE_ARRAY ? m.size() : 0), "membres de tableau autres que ceux du message");
}

// --- Each decoder on the message ---------------------------------------------------------------

void verifierReponse(DBusMessage* m, const char* type) {
    const Reponse r = reponseDe(m, type);
    const int sorte = dbus_message_get_type(m);
    const std::string_view attendus = type ? type : "()";
    const bool bonsArguments = !type || attendus.substr(1, attendus.size() - 2) == dbus_message_get_signature(m);
    if (sorte == DBUS_MESSAGE_TYPE_ERROR) {
        verifier(r.code != kAXErrorSuccess && !r.corps.enfant(0), "une erreur lue comme une réponse");
    } else {
        verifier((r.code == kAXErrorSuccess) == bonsArguments, "réponse admise autre que celle du type attendu");
        verifier(r.code == kAXErrorSuccess || !r.corps.enfant(0), "corps gardé d'une réponse refusée");
    }
}

// Every argument of the body, and the one past the last (none).
void verifierCorps(DBusMessage* m) {
    const Message message(m);
    DBusMessageIter it;
    size_t i = 0;
    if (dbus_message_iter_init(m, &it)) {
        do {
            verifierArg(message.enfant(i++), deballer(it), PROFONDEUR_LECTURE);
        } while (dbus_message_iter_next(&it));
    }
    verifier(!message.enfant(i) && !message.enfant(i + 1), "argument lu au-delà du dernier");
}

// The properties of one Get each put together: only the four, each of its own type.
void verifierReunion(DBusMessage* m, uint8_t echecs) {
    const Reponse ok{kAXErrorSuccess, Message(m)};
    Reponse gets[4];
    for (size_t k = 0; k < 4; ++k) gets[k] = (echecs >> k) & 1 ? Reponse{kAXErrorAttributeUnsupported, {}} : ok;
    const Reponse r = reunirProprietes(gets);
    if (r.code != kAXErrorSuccess) return;
    const Arg dict = r.corps.enfant(0);
    verifier(dict.type() == DBUS_TYPE_ARRAY, "propriétés réunies hors d'un dictionnaire");
    const std::pair<const char*, int> attendues[] = {{"Name", DBUS_TYPE_STRING},
                                                     {"Description", DBUS_TYPE_STRING},
                                                     {"Parent", DBUS_TYPE_STRUCT},
                                                     {"ChildCount", DBUS_TYPE_INT32}};
    size_t n = 0;
    dict.pourChaque([&](const Arg& e) {
        ++n;
        const char* cle = e.membre(0).chaine();
        bool connue = false;
        for (const auto& [nom, type] : attendues)
            if (cle && std::strcmp(cle, nom) == 0) connue = e.membre(1).type() == type;
        verifier(connue, "propriété réunie inconnue ou d'un autre type");
    });
    verifier(n <= 4, "plus de quatre propriétés réunies");
    if (const Arg p = dict.entree("Parent"))
        verifier(dbus_validate_path(refDe(p).chemin.c_str(), nullptr), "parent réuni qui n'est pas une référence");
}

// Each attribute read with the message as the reply of every call (`partout`), or of its own only.
void verifierAttributs(Contexte& ctx, DBusMessage* m, bool partout) {
    const Reponse rep = reponseDe(m, nullptr);
    for (const Ref& r : {Ref{":1.42", RACINE}, Ref{":1.42", "/org/a11y/atspi/accessible/7"}}) {
        for (const char* nom : ATTRIBUTS) {
            Lecture l;
            for (unsigned b : besoinsUnParUn(B_APPLICATION - 1))
                l.poser(b, partout || (besoinsDe({nom}) & b) ? rep : Reponse{kAXErrorCannotComplete, {}});
            (void)present(l);
            const Valeur v = ctx.valeurLue(nom, r, l);
            const std::string_view n = nom;
            if (v.si<ErreurAX>()) continue;
            if (n == "AXTitle" || n == "AXDescription" || n == "AXValue" || n == "AXRole" || n == "AXSubrole") {
                verifier(v.si<std::string>() != nullptr, "texte lu d'un autre genre");
            } else if (n == "AXURL") {
                verifier(v.si<Url>() != nullptr, "adresse lue d'un autre genre");
            } else if (n == "AXParent") {
                verifier(v.si<Element>() && *v.si<Element>(), "parent lu d'un autre genre");
            } else if (n == "AXChildren") {
                verifier(v.tableau() != nullptr, "enfants lus d'un autre genre");
                for (const Valeur& e : *v.tableau()) verifier(e.si<Element>() && *e.si<Element>(), "enfant nul");
            } else if (n == "AXPosition" || n == "AXSize") {
                verifier((v.si<Point>() || v.si<Taille>()) && geometrieAdmise(v), "géométrie hors des bornes");
            } else {
                verifier(v.si<bool>() != nullptr, "état lu d'un autre genre");
            }
        }
    }
}

void verifierEvenement(DBusMessage* m) {
    const std::optional<Sorte> sorte = sorteDe(m);
    if (!sorte) return;
    verifier(dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_SIGNAL, "événement lu d'un message qui n'est pas un signal");
    const char* interface = dbus_message_get_interface(m);
    verifier(interface && std::string_view(interface).starts_with("org.a11y.atspi.Event."),
             "événement d'une interface qui n'en est pas une d'événements");
    const Message message(m);
    const char* detail = message.enfant(0).chaine();
    if (dbus_message_has_member(m, "PropertyChange") || dbus_message_has_member(m, "StateChanged"))
        verifier(detail != nullptr, "changement de propriété ou d'état sans détail");
    if (*sorte == Sorte::fin) verifier(message.enfant(1).i32() == 1, "fin d'un élément sans l'état défunt posé");
}

std::shared_ptr<Contexte> contexte;

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    contexte = std::make_shared<Contexte>(
        std::make_unique<BusAccessibilite>());  // never connected: no call leaves the process
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* donnees, size_t taille) {
    if (taille == 0) return 0;
    Source source(donnees + 1, taille - 1);
    const uint8_t tete = donnees[0];
    MessageTenu m(nullptr, &dbus_message_unref);
    if (tete & 1) {
        m = construire(source);
    } else if (taille > 1) {
        m.reset(
            dbus_message_demarshal(reinterpret_cast<const char*>(donnees + 1), static_cast<int>(taille - 1), nullptr));
    }
    if (!m) return 0;
    verifierReponse(m.get(), TYPES_REPONSE[(tete >> 1) % NB_TYPES]);
    verifierCorps(m.get());
    verifierReunion(m.get(), static_cast<uint8_t>(tete >> 4));
    verifierAttributs(*contexte, m.get(), tete & 2);
    verifierEvenement(m.get());
    return 0;
}
