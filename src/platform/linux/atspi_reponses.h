// What a reply of the accessibility bus says: its values read where they lie in the message
// (`Arg`, `Message`), and the outcome of the call it answers (`Reponse`), an error reply
// translated into the accessibility code it stands for (through GIO's D-Bus errors, whose
// table names every error of the bus).
#pragma once

#include <dbus/dbus.h>
#include <gio/gio.h>

#include <optional>
#include <utility>

#include "access/valeur.h"

namespace tarmilo::linux_ {

// One value of a received message, read where it lies in the message (nothing is copied or
// converted until asked for). Valid while the `Message` it was read from lives. A missing value
// (a member past the last, a key not found, a message without arguments) is a value of no type.
class Arg {
public:
    Arg() = default;
    explicit operator bool() const { return type() != DBUS_TYPE_INVALID; }
    // Its D-Bus type code; DBUS_TYPE_INVALID for none.
    int type() const;
    // Its content when it is a string, an object path or a signature; null otherwise.
    const char* chaine() const;
    std::optional<uint32_t> u32() const { return basique<dbus_uint32_t>(DBUS_TYPE_UINT32); }
    std::optional<int32_t> i32() const { return basique<dbus_int32_t>(DBUS_TYPE_INT32); }
    std::optional<bool> booleen() const {
        auto b = basique<dbus_bool_t>(DBUS_TYPE_BOOLEAN);
        return b ? std::optional<bool>(*b != 0) : std::nullopt;
    }
    // Member `i` of a struct or dictionary entry; a variant's content is unboxed.
    Arg membre(size_t i) const;
    // The value of key `cle` in a dictionary with string keys (a{s…}); a variant is unboxed.
    Arg entree(const char* cle) const;
    // Calls `f` with each member of an array.
    template <class F>
    void pourChaque(F&& f) const {
        DBusMessageIter sous;
        if (!dedans(DBUS_TYPE_ARRAY, sous)) return;
        for (; dbus_message_iter_get_arg_type(&sous) != DBUS_TYPE_INVALID; dbus_message_iter_next(&sous)) f(Arg(sous));
    }

private:
    friend class Message;
    explicit Arg(const DBusMessageIter& it) : it_(it), valide_(true) {}
    // The value at `it`, a variant's content unboxed.
    static Arg deballe(DBusMessageIter it);
    // The value when it is of basic D-Bus type `code`.
    template <class T>
    std::optional<T> basique(int code) const {
        if (type() != code) return std::nullopt;
        DBusMessageIter it = it_;
        T v{};
        dbus_message_iter_get_basic(&it, &v);
        return v;
    }
    // Enters the value when it is a container of kind `conteneur`.
    bool dedans(int conteneur, DBusMessageIter& sous) const;

    DBusMessageIter it_{};  // copied freely: libdbus's reading iterators own nothing
    bool valide_ = false;
};

// A received message, shared: a reply body is read through `Arg`s in place.
class Message {
public:
    Message() = default;
    explicit Message(DBusMessage* m) : m_(m ? dbus_message_ref(m) : nullptr) {}
    Message(const Message& o) : Message(o.m_) {}
    Message(Message&& o) noexcept : m_(std::exchange(o.m_, nullptr)) {}
    Message& operator=(Message o) noexcept {
        std::swap(m_, o.m_);
        return *this;
    }
    ~Message() {
        if (m_) dbus_message_unref(m_);
    }
    // Argument `i` of the body; a variant's content is unboxed.
    Arg enfant(size_t i) const;
    // The message itself, for those that copy or print it whole; null for none.
    DBusMessage* brut() const { return m_; }

private:
    DBusMessage* m_ = nullptr;
};

// The outcome of one call: the reply on success, otherwise the AXError it stands for.
struct Reponse {
    AXError code = kAXErrorFailure;
    Message corps;
};

// The outcome of a call from its reply `m` (a method return or an error). A return whose
// arguments are not those of `typeReponse` ("(…)", the arguments' signature in parentheses;
// null accepts any) is a failure.
Reponse reponseDe(DBusMessage* m, const char* typeReponse);

// Translates a D-Bus failure into the accessibility code it stands for.
AXError codeDeErreur(const GError* erreur);

}  // namespace tarmilo::linux_
