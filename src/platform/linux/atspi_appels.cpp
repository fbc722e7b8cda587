// The calls that answer what an element is asked (atspi_appels.h), fitted to the bridge of the
// application that serves it; an interface the element lacks is not called, and the reads the
// core announces are made ahead, together.
//
// Every bridge answers the Accessible interface's methods and Properties.Get; not every one
// answers Properties.GetAll: Qt's does not (it answers UnknownInterface, or crashes). The
// properties of an element (name, description, parent, child count) are asked with GetAll only
// of the bridges known to implement it (avecGetAll, atspi_boites.h), learnt from the
// application's toolkit (its Application.ToolkitName, asked with Get once per bus name,
// atspi_annuaire.cpp); of any other, one Get each, their answers put together as GetAll gives
// them. The interfaces of each element are kept with its other facts (atspi_fiches.h).
#include <dbus/dbus.h>

#include <algorithm>
#include <iterator>
#include <string_view>

#include "access/plateforme.h"
#include "platform/linux/atspi_appels.h"
#include "platform/linux/atspi_boites.h"

namespace tarmilo::linux_ {
namespace {

constexpr int32_t ENFANTS_PAR_INDEX_MAX = 1000;  // most children asked one by one of an element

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

void Appels::oublier() { annoncees_.clear(); }

std::vector<Reponse> Appels::appelerBesoins(const std::vector<Demande>& demandes, double delai) {
    std::vector<Ref> proprietes;
    for (const Demande& d : demandes)
        if (d.besoin == B_PROPRIETES) proprietes.push_back(d.ref);
    annuaire_.connaitreBoitesAOutils(proprietes, delai);
    std::vector<Appel> appels;
    std::vector<bool> unParUn;
    for (const Demande& d : demandes) {
        const std::string* boite = annuaire_.boiteAOutils(d.ref.bus);
        unParUn.push_back(d.besoin == B_PROPRIETES && !(boite && avecGetAll(*boite)));
        if (!unParUn.back()) {
            appels.push_back(appelPour(d.besoin, d.ref));
            continue;
        }
        for (const Propriete& p : PROPRIETES_LUES) appels.push_back(appelGet(d.ref, ACCESSIBLE, p.nom));
    }
    std::vector<Reponse> reponses = bus_.appeler(std::move(appels), delai);
    std::vector<Reponse> sortie;
    sortie.reserve(demandes.size());
    size_t i = 0;
    for (bool unParUnIci : unParUn) {
        sortie.push_back(unParUnIci ? reunirProprietes(&reponses[i]) : std::move(reponses[i]));
        i += unParUnIci ? NB_PROPRIETES : 1;
    }
    return sortie;
}

std::vector<Reponse> Appels::appelerChacun(unsigned besoin, const std::vector<Ref>& refs) {
    std::vector<Appel> appels;
    for (const Ref& r : refs) appels.push_back(appelPour(besoin, r));
    return bus_.appeler(std::move(appels), annuaire_.delai(refs));
}

// --- The calls of one read -----------------------------------------------------------------------

// Makes the calls `besoins` stand for, leaving out those of interfaces `r` does not offer
// (they answer unsupported).
Lecture Appels::lire(const Ref& r, unsigned besoins, double delai) {
    if (std::optional<unsigned> connues = fiches_.interfaces(r)) return lireOffertes(r, besoins, *connues, delai);
    if (!(besoins & PAR_INTERFACE)) return lireOffertes(r, besoins, 0, delai);
    return lireEnDecouvrant(r, besoins, delai);
}

Lecture Appels::lireOffertes(const Ref& r, unsigned besoins, unsigned offertes, double delai) {
    Lecture l = lireSans(r, besoins & ~(PAR_INTERFACE & ~offertes), delai);
    for (unsigned b : {B_ETENDUE, B_DOCUMENT, B_TEXTE})
        if ((besoins & b) && !(offertes & b)) l.poser(b, {kAXErrorAttributeUnsupported, {}});
    return l;
}

// Interfaces not known yet: ask them with the rest, then call the ones offered.
Lecture Appels::lireEnDecouvrant(const Ref& r, unsigned besoins, double delai) {
    Lecture l = lireSans(r, (besoins & ~PAR_INTERFACE) | B_INTERFACES, delai);
    const Reponse& i = l.de(B_INTERFACES);
    if (i.code != kAXErrorSuccess) {
        for (unsigned b : {B_ETENDUE, B_DOCUMENT, B_TEXTE}) l.poser(b, i);
        return l;
    }
    const unsigned offertes = masqueInterfaces(i.corps.enfant(0));
    fiches_.noterInterfaces(r, offertes);
    Lecture suite = lireOffertes(r, besoins & PAR_INTERFACE, offertes, delai);
    for (unsigned b : {B_ETENDUE, B_DOCUMENT, B_TEXTE})
        if (besoins & b) l.poser(b, suite.de(b));
    return l;
}

// Makes every call `besoins` stand for, at once, unless they were announced and made already.
Lecture Appels::lireSans(const Ref& r, unsigned besoins, double delai) {
    const std::vector<unsigned> quoi = besoinsUnParUn(besoins);
    std::optional<std::vector<Reponse>> reponses = lectureAnnoncee(r, besoins);
    if (!reponses) {
        std::vector<Demande> demandes;
        for (unsigned b : quoi) demandes.push_back({r, b});
        reponses = appelerBesoins(demandes, delai);
    }
    Lecture l;
    for (size_t i = 0; i < quoi.size(); ++i) l.poser(quoi[i], std::move((*reponses)[i]));
    return l;
}

// One wake-up of each application instead of one per object: the calls are made together, and
// each object's replies serve its next read if it comes within its messaging timeout, and that
// read only.
void Appels::annoncer(const std::vector<Ref>& refs, unsigned besoins) {
    annoncees_.clear();
    std::vector<Demande> demandes;
    std::vector<std::pair<const Ref*, unsigned>> quoi;
    double delai = 0;
    for (const Ref& r : refs) {
        const std::optional<unsigned> connues = fiches_.interfaces(r);
        if (!connues || annoncees_.count(r)) continue;
        const unsigned sans = besoins & ~(PAR_INTERFACE & ~*connues);
        for (unsigned b : besoinsUnParUn(sans)) demandes.push_back({r, b});
        quoi.emplace_back(&r, sans);
        annoncees_[r] = {sans, {}};
        delai = std::max(delai, annuaire_.delai(r));
    }
    if (demandes.empty()) return;
    std::vector<Reponse> reponses = appelerBesoins(demandes, delai);
    auto suivante = std::make_move_iterator(reponses.begin());
    for (const auto& [r, sans] : quoi) {
        const auto fin = suivante + static_cast<std::ptrdiff_t>(besoinsUnParUn(sans).size());
        annoncees_[*r].second.assign(suivante, fin);
        suivante = fin;
    }
    finAnnoncees_ = horlogeMonotone() + delai;
}

// The replies announced for `besoins` of `r`, handed out once, while they are fresh.
std::optional<std::vector<Reponse>> Appels::lectureAnnoncee(const Ref& r, unsigned besoins) {
    auto a = annoncees_.find(r);
    if (a == annoncees_.end()) return std::nullopt;
    auto [annonces, reponses] = std::move(a->second);
    annoncees_.erase(a);
    if (annonces != besoins || horlogeMonotone() > finAnnoncees_) return std::nullopt;
    return std::move(reponses);
}

// --- Children ------------------------------------------------------------------------------------

// The children of `r` read live; `nombre` is their count when the caller knows it, else -1.
AXError Appels::enfantsVivants(const Ref& r, int32_t nombre, std::vector<Ref>& sortie) {
    std::vector<Appel> appels{appelPour(B_ENFANTS, r)};
    if (nombre < 0) appels.push_back(appelPour(B_NOMBRE, r));
    auto reponses = bus_.appeler(std::move(appels), annuaire_.delai(r));
    if (reponses[0].code != kAXErrorSuccess) return reponses[0].code;
    sortie = refsDe(reponses[0].corps.enfant(0));
    if (nombre < 0 && reponses[1].code == kAXErrorSuccess) nombre = nombreEnfants(reponses[1].corps.enfant(0));
    return completerParIndex(r, nombre, sortie);
}

// A socket lists none of the children it counts (the root of the tree embedded in it):
// when the list is shorter than the count, each child is asked by its index instead.
AXError Appels::completerParIndex(const Ref& r, int32_t nombre, std::vector<Ref>& refs) {
    if (nombre <= static_cast<int32_t>(refs.size())) return kAXErrorSuccess;
    std::vector<Appel> appels;
    for (int32_t i = 0; i < std::min(nombre, ENFANTS_PAR_INDEX_MAX); ++i)
        appels.push_back({r.bus, r.chemin, ACCESSIBLE, "GetChildAtIndex", g_variant_new("(i)", i), "((so))"});
    std::vector<Ref> parIndex;
    for (const Reponse& rep : bus_.appeler(std::move(appels), annuaire_.delai(r))) {
        if (AXError c = codeGlobal({rep.code}); c != kAXErrorSuccess) return c;
        Ref enfant = rep.code == kAXErrorSuccess ? refDe(rep.corps.enfant(0)) : Ref{};
        if (!estNulle(enfant)) parIndex.push_back(std::move(enfant));
    }
    if (parIndex.size() > refs.size()) refs = std::move(parIndex);
    return kAXErrorSuccess;
}

// --- Interfaces --------------------------------------------------------------------------------

// Whether `r` answers Collection requests (Qt's bridge does not): its interfaces, asked once.
bool Appels::offreCollection(const Ref& r) {
    std::optional<unsigned> connues = fiches_.interfaces(r);
    if (!connues) {
        Reponse rep = bus_.appelerUn(appelPour(B_INTERFACES, r), annuaire_.delai(r));
        if (rep.code != kAXErrorSuccess) return false;
        connues = masqueInterfaces(rep.corps.enfant(0));
        fiches_.noterInterfaces(r, *connues);
    }
    return *connues & OFFRE_COLLECTION;
}

}  // namespace tarmilo::linux_
