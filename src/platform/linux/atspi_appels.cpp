// The calls that answer what an element is asked, fitted to the bridge of the application that
// serves it.
//
// Every bridge answers the Accessible interface's methods and Properties.Get; not every one
// answers Properties.GetAll: Qt's does not (it answers UnknownInterface, or crashes). The
// properties of an element (name, description, parent, child count) are asked with GetAll only
// of the bridges known to implement it, learnt from the application's toolkit (its
// Application.ToolkitName, asked with Get once per bus name); of any other, one Get each, their
// answers put together as GetAll gives them. The toolkit also says where the tree's lists cannot
// be kept by its events (avecPrises).
#include <dbus/dbus.h>

#include <algorithm>
#include <set>
#include <string_view>

#include "platform/linux/atspi_contexte.h"

namespace tarmilo::linux_ {
namespace {

// The toolkits whose bridge answers Properties.GetAll: at-spi2-atk's (GTK 3, Firefox, Chromium),
// GTK 4's and WebKitGTK's own (GDBus answers it for them), and the registry.
constexpr std::string_view AVEC_GET_ALL[] = {"gtk", "GTK", "GAIL", "Gecko", "Chromium", "WebKitGTK", "at-spi-registry"};

constexpr double RELANCE_BOITE = 2.0;  // seconds before a toolkit not told in time is asked again

// The Accessible properties a GetAll reply is read for, with the D-Bus signature of each.
struct Propriete {
    const char* nom;
    const char* signature;
};
constexpr Propriete PROPRIETES_LUES[] = {{"Name", "s"}, {"Description", "s"}, {"Parent", "(so)"}, {"ChildCount", "i"}};
constexpr size_t NB_PROPRIETES = std::size(PROPRIETES_LUES);

// Appends to dictionary `dict` the entry `nom` → `valeur`, when `valeur` has the property's
// type; a value of another type is left out, as a property the bridge does not have.
void ajouterEntree(DBusMessageIter& dict, const Propriete& p, const Arg& valeur) {
    const int type = valeur.type();
    const bool chaine = type == DBUS_TYPE_STRING && std::string_view(p.signature) == "s";
    const bool nombre = type == DBUS_TYPE_INT32 && std::string_view(p.signature) == "i";
    const bool reference = type == DBUS_TYPE_STRUCT && std::string_view(p.signature) == "(so)" &&
                           valeur.membre(0).type() == DBUS_TYPE_STRING &&
                           valeur.membre(1).type() == DBUS_TYPE_OBJECT_PATH && !valeur.membre(2);
    if (!chaine && !nombre && !reference) return;
    DBusMessageIter entree, variante, structure;
    dbus_message_iter_open_container(&dict, DBUS_TYPE_DICT_ENTRY, nullptr, &entree);
    dbus_message_iter_append_basic(&entree, DBUS_TYPE_STRING, &p.nom);
    dbus_message_iter_open_container(&entree, DBUS_TYPE_VARIANT, p.signature, &variante);
    if (chaine) {
        const char* s = valeur.chaine();
        dbus_message_iter_append_basic(&variante, DBUS_TYPE_STRING, &s);
    } else if (nombre) {
        const dbus_int32_t n = *valeur.i32();
        dbus_message_iter_append_basic(&variante, DBUS_TYPE_INT32, &n);
    } else {
        const char* bus = valeur.membre(0).chaine();
        const char* chemin = valeur.membre(1).chaine();
        dbus_message_iter_open_container(&variante, DBUS_TYPE_STRUCT, nullptr, &structure);
        dbus_message_iter_append_basic(&structure, DBUS_TYPE_STRING, &bus);
        dbus_message_iter_append_basic(&structure, DBUS_TYPE_OBJECT_PATH, &chemin);
        dbus_message_iter_close_container(&variante, &structure);
    }
    dbus_message_iter_close_container(&entree, &variante);
    dbus_message_iter_close_container(&dict, &entree);
}

Appel appelBoiteAOutils(const Ref& application) {
    return appelGet(application, "org.a11y.atspi.Application", "ToolkitName");
}

// A reply that did not come (no answer in time, or no bus): the question stays open.
bool pasATemps(AXError code) { return code == kAXErrorCannotComplete || code == kAXErrorAPIDisabled; }

}  // namespace

// The replies of one Get per property, put together as the reply of GetAll: the code that fails
// the whole read when one has it (the element gone, no answer), the first one's code when none
// answered, else the properties that answered.
Reponse reunirProprietes(const Reponse* gets) {
    std::vector<AXError> codes;
    for (size_t i = 0; i < NB_PROPRIETES; ++i) codes.push_back(gets[i].code);
    if (AXError c = codeGlobal(codes)) return {c, {}};
    if (std::all_of(codes.begin(), codes.end(), [](AXError c) { return c != kAXErrorSuccess; })) return {codes[0], {}};
    DBusMessage* m = dbus_message_new(DBUS_MESSAGE_TYPE_METHOD_RETURN);
    if (!m) return {kAXErrorFailure, {}};
    DBusMessageIter corps, dict;
    dbus_message_iter_init_append(m, &corps);
    dbus_message_iter_open_container(&corps, DBUS_TYPE_ARRAY, "{sv}", &dict);
    for (size_t i = 0; i < NB_PROPRIETES; ++i)
        if (gets[i].code == kAXErrorSuccess) ajouterEntree(dict, PROPRIETES_LUES[i], gets[i].corps.enfant(0));
    dbus_message_iter_close_container(&corps, &dict);
    Reponse r{kAXErrorSuccess, Message(m)};
    dbus_message_unref(m);
    return r;
}

bool avecGetAll(std::string_view boiteAOutils) {
    return std::find(std::begin(AVEC_GET_ALL), std::end(AVEC_GET_ALL), boiteAOutils) != std::end(AVEC_GET_ALL);
}

// GTK 3's bridge (at-spi2-atk, "gtk"): a socket counts no child until the tree of another process
// is embedded in it, then one, and sends no event either time (nor does GetChildren list it).
bool avecPrises(std::string_view boiteAOutils) { return boiteAOutils == "gtk"; }

// Gecko's bridge (Firefox): a tab sent to the background loses the showing state on the elements
// that hold its document a moment before the document itself does (0.1-0.3 s), and the
// document's own state may still say shown while the new tab's already does.
bool montreParSonPorteur(std::string_view boiteAOutils) { return boiteAOutils == "Gecko"; }

const std::string* Contexte::boiteAOutils(const std::string& nomBus) const {
    auto b = boitesAOutils.find(nomBus);
    return b == boitesAOutils.end() ? nullptr : &b->second;
}

// Learns the toolkits of the applications behind the bus names of `elements` (one element of
// each), from their application root; a process serving an embedded tree without a root of its
// own (WebKitGTK's web process) belongs to the application its element names, asked in a second
// round trip. One that does not answer in time (busy, or starting) is asked again at a read
// RELANCE_BOITE later; one without the property has none. Until then, and with none, properties
// are read one Get each.
void Contexte::connaitreBoitesAOutils(const std::vector<Ref>& elements, double delai) {
    std::vector<Appel> appels;
    for (const Ref& e : elements) {
        boitesDemandees[e.bus] = horlogeMonotone();
        appels.push_back(appelBoiteAOutils({e.bus, RACINE}));
        appels.push_back({e.bus, e.chemin, ACCESSIBLE, "GetApplication", nullptr, "((so))"});
    }
    const std::vector<Reponse> reponses = bus.appeler(std::move(appels), delai);
    std::vector<Ref> hotes;
    std::vector<std::string> embarques;
    for (size_t i = 0; i < elements.size(); ++i) {
        const Reponse& r = reponses[2 * i];
        const Reponse& application = reponses[2 * i + 1];
        const Ref hote = application.code ? Ref{} : refDe(application.corps.enfant(0));
        const bool sansRacine = r.code == kAXErrorInvalidUIElement;
        if (sansRacine && !estNulle(hote) && hote.bus != elements[i].bus) {
            hotes.push_back(hote);
            embarques.push_back(elements[i].bus);
        } else if (!pasATemps(r.code) && !(sansRacine && pasATemps(application.code))) {
            boitesAOutils[elements[i].bus] = r.code == kAXErrorSuccess ? chaineDe(r.corps.enfant(0)) : "";
        }
    }
    std::vector<Appel> seconds;
    for (const Ref& h : hotes) seconds.push_back(appelBoiteAOutils(h));
    const std::vector<Reponse> deHotes = bus.appeler(std::move(seconds), delai);
    for (size_t i = 0; i < hotes.size(); ++i)
        if (!pasATemps(deHotes[i].code))
            boitesAOutils[embarques[i]] =
                deHotes[i].code == kAXErrorSuccess ? chaineDe(deHotes[i].corps.enfant(0)) : "";
}

std::vector<Reponse> Contexte::appelerBesoins(const std::vector<Demande>& demandes, double delai) {
    std::set<std::string> vus;
    std::vector<Ref> inconnus;
    const double maintenant = horlogeMonotone();
    for (const Demande& d : demandes) {
        if (d.besoin != B_PROPRIETES || boitesAOutils.count(d.ref.bus) || !vus.insert(d.ref.bus).second) continue;
        auto demandee = boitesDemandees.find(d.ref.bus);
        if (demandee == boitesDemandees.end() || maintenant - demandee->second >= RELANCE_BOITE)
            inconnus.push_back(d.ref);
    }
    if (!inconnus.empty()) connaitreBoitesAOutils(inconnus, delai);
    std::vector<Appel> appels;
    std::vector<bool> unParUn;
    for (const Demande& d : demandes) {
        const std::string* boite = boiteAOutils(d.ref.bus);
        unParUn.push_back(d.besoin == B_PROPRIETES && !(boite && avecGetAll(*boite)));
        if (!unParUn.back()) {
            appels.push_back(appelPour(d.besoin, d.ref));
            continue;
        }
        for (const Propriete& p : PROPRIETES_LUES) appels.push_back(appelGet(d.ref, ACCESSIBLE, p.nom));
    }
    std::vector<Reponse> reponses = bus.appeler(std::move(appels), delai);
    std::vector<Reponse> sortie;
    sortie.reserve(demandes.size());
    size_t i = 0;
    for (bool unParUnIci : unParUn) {
        sortie.push_back(unParUnIci ? reunirProprietes(&reponses[i]) : std::move(reponses[i]));
        i += unParUnIci ? NB_PROPRIETES : 1;
    }
    return sortie;
}

}  // namespace tarmilo::linux_
