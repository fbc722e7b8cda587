// A method call on the accessibility bus, and the message that carries it: its arguments,
// built as a GVariant tuple, written into a libdbus message.
#pragma once

#include <dbus/dbus.h>
#include <glib.h>

#include <string>
#include <vector>

namespace tarmilo::linux_ {

// One method call on the accessibility bus.
struct Appel {
    std::string destination;  // bus name
    std::string chemin;       // object path
    std::string interface;
    std::string methode;
    GVariant* parametres = nullptr;     // floating reference, consumed by the call; may be null
    const char* typeReponse = nullptr;  // expected reply arguments, e.g. "(a(so))"; null accepts any
    bool demarrer = false;              // the bus may start the service that owns `destination` to answer
};

// A call to the message bus itself (org.freedesktop.DBus): `methode`, with `argument` as its
// only argument unless it is empty.
Appel appelAuBus(const char* methode, const std::string& argument);

// The message of a call, each member of its parameters' tuple an argument; null when it cannot
// be written. The call's parameters are consumed. Freed with dbus_message_unref.
DBusMessage* messageDe(Appel& appel);

// Writes each member of tuple `arguments` as an argument of message `m`, after those it has:
// the body of a call or of a reply. False when one cannot be written. `arguments` is not consumed.
bool ecrireArguments(DBusMessage* m, GVariant* arguments);

// Drops the parameters of calls that will not be sent.
void liberer(std::vector<Appel>& appels);

}  // namespace tarmilo::linux_
