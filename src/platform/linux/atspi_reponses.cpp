#include "platform/linux/atspi_reponses.h"

#include <cstring>
#include <string_view>

namespace tarmilo::linux_ {

int Arg::type() const {
    if (!valide_) return DBUS_TYPE_INVALID;
    DBusMessageIter it = it_;
    return dbus_message_iter_get_arg_type(&it);
}

const char* Arg::chaine() const {
    const int t = type();
    if (t != DBUS_TYPE_STRING && t != DBUS_TYPE_OBJECT_PATH && t != DBUS_TYPE_SIGNATURE) return nullptr;
    DBusMessageIter it = it_;
    const char* texte = nullptr;
    dbus_message_iter_get_basic(&it, &texte);
    return texte;
}

Arg Arg::deballe(DBusMessageIter it) {
    if (dbus_message_iter_get_arg_type(&it) != DBUS_TYPE_VARIANT) return Arg(it);
    DBusMessageIter dedans;
    dbus_message_iter_recurse(&it, &dedans);
    return Arg(dedans);
}

bool Arg::dedans(int conteneur, DBusMessageIter& sous) const {
    if (type() != conteneur) return false;
    DBusMessageIter it = it_;
    dbus_message_iter_recurse(&it, &sous);
    return true;
}

Arg Arg::membre(size_t i) const {
    DBusMessageIter sous;
    if (!dedans(DBUS_TYPE_STRUCT, sous) && !dedans(DBUS_TYPE_DICT_ENTRY, sous)) return {};
    for (size_t k = 0; k < i; ++k)
        if (!dbus_message_iter_next(&sous)) return {};
    return deballe(sous);
}

Arg Arg::entree(const char* cle) const {
    Arg trouvee;
    pourChaque([&](const Arg& e) {
        const char* k = trouvee ? nullptr : e.membre(0).chaine();
        if (k && std::strcmp(k, cle) == 0) trouvee = e.membre(1);
    });
    return trouvee;
}

Arg Message::enfant(size_t i) const {
    DBusMessageIter it;
    if (!m_ || !dbus_message_iter_init(m_, &it)) return {};
    for (size_t k = 0; k < i; ++k)
        if (!dbus_message_iter_next(&it)) return {};
    return Arg::deballe(it);
}

namespace {

// Whether the arguments of `m` are those of `typeReponse` ("(…)": the arguments' signature in
// parentheses).
bool aLesArguments(DBusMessage* m, const char* typeReponse) {
    const std::string_view attendus(typeReponse);
    const std::string_view recus(dbus_message_get_signature(m));
    return attendus.size() >= 2 && attendus.substr(1, attendus.size() - 2) == recus;
}

// Some bridges (WebKit's) answer a call on an object they dropped, or are dropping, with
// UnknownMethod rather than UnknownObject: "Object does not exist at path …", or "No such
// interface …" naming an interface that every accessible object offers.
bool objetAbandonne(const char* message) {
    if (!message) return false;
    if (std::strstr(message, "Object does not exist")) return true;
    return std::strstr(message, "No such interface") && (std::strstr(message, "org.freedesktop.DBus.Properties") ||
                                                         std::strstr(message, "org.a11y.atspi.Accessible"));
}

}  // namespace

Reponse reponseDe(DBusMessage* m, const char* typeReponse) {
    if (dbus_message_get_type(m) == DBUS_MESSAGE_TYPE_ERROR) {
        const char* texte = nullptr;
        dbus_message_get_args(m, nullptr, DBUS_TYPE_STRING, &texte, DBUS_TYPE_INVALID);
        GError* erreur = g_dbus_error_new_for_dbus_error(dbus_message_get_error_name(m), texte ? texte : "");
        Reponse r{codeDeErreur(erreur), {}};
        g_error_free(erreur);
        return r;
    }
    if (typeReponse && !aLesArguments(m, typeReponse)) return {kAXErrorFailure, {}};
    return {kAXErrorSuccess, Message(m)};
}

AXError codeDeErreur(const GError* e) {
    if (!e) return kAXErrorFailure;
    if (e->domain == G_IO_ERROR) {
        switch (e->code) {
            case G_IO_ERROR_TIMED_OUT:
            case G_IO_ERROR_CANCELLED: return kAXErrorCannotComplete;
            case G_IO_ERROR_CLOSED:
            case G_IO_ERROR_NOT_CONNECTED:
            case G_IO_ERROR_BROKEN_PIPE: return kAXErrorAPIDisabled;
            default: return kAXErrorFailure;
        }
    }
    if (e->domain == G_DBUS_ERROR) {
        switch (e->code) {
            case G_DBUS_ERROR_NO_REPLY:
            case G_DBUS_ERROR_TIMEOUT:
            case G_DBUS_ERROR_TIMED_OUT: return kAXErrorCannotComplete;
            case G_DBUS_ERROR_DISCONNECTED: return kAXErrorAPIDisabled;
            case G_DBUS_ERROR_SERVICE_UNKNOWN:
            case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
            case G_DBUS_ERROR_UNKNOWN_OBJECT: return kAXErrorInvalidUIElement;
            case G_DBUS_ERROR_UNKNOWN_METHOD:
                return objetAbandonne(e->message) ? kAXErrorInvalidUIElement : kAXErrorAttributeUnsupported;
            case G_DBUS_ERROR_UNKNOWN_INTERFACE:
            case G_DBUS_ERROR_UNKNOWN_PROPERTY: return kAXErrorAttributeUnsupported;
            case G_DBUS_ERROR_INVALID_ARGS: return kAXErrorIllegalArgument;
            default: return kAXErrorFailure;
        }
    }
    return kAXErrorFailure;
}

}  // namespace tarmilo::linux_
