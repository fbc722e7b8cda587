#include "platform/linux/atspi_arguments.h"

#include <memory>
#include <utility>

namespace tarmilo::linux_ {
namespace {

// Appends `v` to a message being written at `it`.
bool ajouter(DBusMessageIter* it, GVariant* v) {
    const int type = g_variant_classify(v);  // a GVariant class is its D-Bus type code
    auto basique = [&](auto valeur) { return dbus_message_iter_append_basic(it, type, &valeur); };
    switch (type) {
        case 'b': return basique(static_cast<dbus_bool_t>(g_variant_get_boolean(v) ? TRUE : FALSE));
        case 'y': return basique(g_variant_get_byte(v));
        case 'n': return basique(g_variant_get_int16(v));
        case 'q': return basique(g_variant_get_uint16(v));
        case 'i': return basique(g_variant_get_int32(v));
        case 'u': return basique(g_variant_get_uint32(v));
        case 'x': return basique(g_variant_get_int64(v));
        case 't': return basique(g_variant_get_uint64(v));
        case 'd': return basique(g_variant_get_double(v));
        case 's':
        case 'o':
        case 'g': return basique(g_variant_get_string(v, nullptr));
        default: break;
    }
    int conteneur = type;
    std::string signature;  // of the content, for a variant or an array
    if (type == 'v') {
        GVariant* dedans = g_variant_get_variant(v);
        signature = g_variant_get_type_string(dedans);
        g_variant_unref(dedans);
    } else if (type == 'a') {
        signature = g_variant_get_type_string(v) + 1;
    } else if (type == '(' || type == '{') {
        conteneur = type == '(' ? DBUS_TYPE_STRUCT : DBUS_TYPE_DICT_ENTRY;
    } else {
        return false;  // no such value is ever sent
    }
    DBusMessageIter sous;
    if (!dbus_message_iter_open_container(it, conteneur, signature.empty() ? nullptr : signature.c_str(), &sous))
        return false;
    bool ok = true;
    for (gsize i = 0, n = g_variant_n_children(v); ok && i < n; ++i) {
        GVariant* e = g_variant_get_child_value(v, i);
        ok = ajouter(&sous, e);
        g_variant_unref(e);
    }
    if (!ok) {
        dbus_message_iter_abandon_container(it, &sous);
        return false;
    }
    return dbus_message_iter_close_container(it, &sous);
}

// A GVariant owned: a full or floating reference taken over.
using VarianteTenue = std::unique_ptr<GVariant, decltype(&g_variant_unref)>;
VarianteTenue tenir(GVariant* v) { return {v ? g_variant_take_ref(v) : nullptr, &g_variant_unref}; }

}  // namespace

Appel appelAuBus(const char* methode, const std::string& argument) {
    return {"org.freedesktop.DBus",
            "/org/freedesktop/DBus",
            "org.freedesktop.DBus",
            methode,
            argument.empty() ? nullptr : g_variant_new("(s)", argument.c_str()),
            nullptr};
}

bool ecrireArguments(DBusMessage* m, GVariant* arguments) {
    DBusMessageIter it;
    dbus_message_iter_init_append(m, &it);
    for (gsize i = 0, n = arguments ? g_variant_n_children(arguments) : 0; i < n; ++i) {
        VarianteTenue e = tenir(g_variant_get_child_value(arguments, i));
        if (!ajouter(&it, e.get())) return false;
    }
    return true;
}

DBusMessage* messageDe(Appel& x) {
    DBusMessage* m =
        dbus_message_new_method_call(x.destination.c_str(), x.chemin.c_str(), x.interface.c_str(), x.methode.c_str());
    VarianteTenue parametres = tenir(std::exchange(x.parametres, nullptr));
    if (!m) return nullptr;
    dbus_message_set_auto_start(m, x.demarrer ? TRUE : FALSE);
    if (!ecrireArguments(m, parametres.get())) {
        dbus_message_unref(m);
        return nullptr;
    }
    return m;
}

void liberer(std::vector<Appel>& appels) {
    for (Appel& a : appels)
        if (a.parametres) g_variant_unref(g_variant_ref_sink(std::exchange(a.parametres, nullptr)));
}

}  // namespace tarmilo::linux_
