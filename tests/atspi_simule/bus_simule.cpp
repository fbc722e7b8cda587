#include "bus_simule.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <thread>
#include <utility>

namespace tarmilo::linux_ {
namespace {

constexpr const char* PROPRIETES_DBUS = "org.freedesktop.DBus.Properties";
constexpr const char* BUS_DBUS = "org.freedesktop.DBus";
constexpr const char* CHEMIN_NUL = "/org/a11y/atspi/null";

struct Boite {
    std::string_view nom;
    unsigned facons;
};
constexpr Boite BOITES[] = {
    {"gtk", PRISES_MUETTES},     {"Chromium", FANTOMES},
    {"Gecko", PORTEURS_D_ABORD}, {"WebKitGTK", ABANDONS_SANS_INTERFACE | ERREURS_GDBUS},
    {"GTK", ERREURS_GDBUS},      {"Qt", SANS_GET_ALL | PILES_MUETTES},
};

double maintenant() { return static_cast<double>(g_get_monotonic_time()) / G_TIME_SPAN_SECOND; }

// The string argument `i` of a call's parameters; empty when there is none.
std::string chaineDe(GVariant* parametres, size_t i) {
    if (!parametres || g_variant_n_children(parametres) <= i) return "";
    GVariant* v = g_variant_get_child_value(parametres, i);
    std::string s = g_variant_is_of_type(v, G_VARIANT_TYPE_STRING) ? g_variant_get_string(v, nullptr) : "";
    g_variant_unref(v);
    return s;
}

GVariant* reference(const Objet& o) { return g_variant_new("(so)", o.bus.c_str(), o.chemin.c_str()); }

GVariant* references(const std::vector<Objet>& objets) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("a(so)"));
    for (const Objet& o : objets) g_variant_builder_add_value(&b, reference(o));
    return g_variant_builder_end(&b);
}

GVariant* chaines(const std::vector<std::string>& noms) {
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("as"));
    for (const std::string& n : noms) g_variant_builder_add(&b, "s", n.c_str());
    return g_variant_builder_end(&b);
}

std::array<uint32_t, 2> mots(const std::set<AtspiStateType>& etats) {
    std::array<uint32_t, 2> m{0, 0};
    for (AtspiStateType s : etats) m[s / 32] |= 1u << (s % 32);
    return m;
}

GVariant* etatsDe(const std::set<AtspiStateType>& etats) {
    const auto m = mots(etats);
    GVariantBuilder b;
    g_variant_builder_init(&b, G_VARIANT_TYPE("au"));
    for (uint32_t mot : m) g_variant_builder_add(&b, "u", mot);
    return g_variant_builder_end(&b);
}

Issue inconnue(const Appel& a) {
    return erreurDBus(DBUS_ERROR_UNKNOWN_METHOD,
                      "Method \"" + a.methode + "\" on interface \"" + a.interface + "\" doesn't exist");
}

}  // namespace

unsigned faconsDe(std::string_view boiteAOutils) {
    for (const Boite& b : BOITES)
        if (b.nom == boiteAOutils) return b.facons;
    return 0;
}

ElementDecrit element(uint32_t role, std::string nom) {
    ElementDecrit e;
    e.role = role;
    e.nom = std::move(nom);
    return e;
}

ElementDecrit document(std::string titre, std::string adresse) {
    ElementDecrit e = element(ATSPI_ROLE_DOCUMENT_WEB, std::move(titre));
    e.interfaces = {I_ACCESSIBLE, I_COMPOSANT, I_DOCUMENT, I_TEXTE, I_COLLECTION};
    e.attributsDocument = {{"DocURL", std::move(adresse)}};
    return e;
}

ApplicationDecrite application(std::string nomUnique, int32_t pid, std::string boiteAOutils) {
    const unsigned facons = faconsDe(boiteAOutils);
    return {std::move(nomUnique), pid, std::move(boiteAOutils), facons, "", true};
}

// --- The bus -------------------------------------------------------------------------------------

BusSimule::BusSimule() : reveil_(timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC)) {
    enregistre_.application = "the simulated bus's described desktop";
    enregistre_.nomUnique = nomUnique_;
    commencerScene("depart");
}

BusSimule::BusSimule(Enregistrement e) : BusSimule() {
    nomUnique_ = e.nomUnique.empty() ? nomUnique_ : e.nomUnique;
    rejeu_ = std::move(e);
    scene_ = SIZE_MAX;
    sceneSuivante();
}

BusSimule::~BusSimule() {
    if (reveil_ >= 0) close(reveil_);
}

// The timer fires at once while events are pending, else when the first late answer is due.
void BusSimule::reveiller() {
    double quand = evenements_.empty() ? 0 : maintenant();
    for (const auto& [nom, app] : applications_)
        if (app.due && (!quand || app.due->second < quand)) quand = app.due->second;
    itimerspec t{};
    if (quand) {
        const double dans = std::max(quand - maintenant(), 1e-6);
        t.it_value.tv_sec = static_cast<time_t>(dans);
        t.it_value.tv_nsec = std::min(static_cast<long>((dans - std::floor(dans)) * 1e9) + 1, 999'999'999L);
    }
    timerfd_settime(reveil_, 0, &t, nullptr);
}

BusSimule::Application* BusSimule::applicationDe(const std::string& nom) {
    for (auto& [unique, app] : applications_)
        if (unique == nom || (!app.decrite.nomConnu.empty() && app.decrite.nomConnu == nom)) return &app;
    return nullptr;
}

std::vector<Reponse> BusSimule::appeler(std::vector<Appel> appels, double delai) {
    std::vector<Reponse> reponses;
    if (coupe_) {
        liberer(appels);
        return std::vector<Reponse>(appels.size(), Reponse{kAXErrorAPIDisabled, {}});
    }
    if (!appels.empty()) ++allersRetours_;
    const double envoi = maintenant();
    // Each application answers the batch once it is free, `lenteur` later.
    std::map<std::string, double> reponduA;
    double attente = 0;
    std::vector<CleAppel> cles;
    for (const Appel& a : appels) {
        cles.push_back(cleDe(a));
        journal_.push_back(cles.back());
        Application* app = applicationDe(a.destination);
        double quand = envoi;
        if (app && (app->lenteur > 0 || app->conduite == Application::Conduite::muette)) {
            auto [r, nouveau] = reponduA.emplace(app->decrite.nomUnique, 0.0);
            const bool muette = app->conduite == Application::Conduite::muette;
            if (nouveau) r->second = muette ? INFINITY : std::max(envoi, app->libre) + app->lenteur;
            quand = r->second;
        }
        const bool aTemps = quand <= envoi + delai;
        attente = std::max(attente, aTemps ? quand - envoi : delai);
        if (aTemps) {
            const Issue issue = repondreA(a);
            noter(cles.back(), issue, envoi);
            reponses.push_back(repondre(issue, a.typeReponse));
            continue;
        }
        noter(cles.back(), {kAXErrorCannotComplete, {}, "", ""}, envoi);
        reponses.push_back({kAXErrorCannotComplete, {}});
        if (std::isfinite(quand)) app->due = std::make_pair(a.chemin, quand);
    }
    for (const auto& [nom, quand] : reponduA)
        if (std::isfinite(quand)) applications_[nom].libre = quand;
    liberer(appels);
    if (attente > 0) std::this_thread::sleep_for(std::chrono::duration<double>(attente));
    rattraper(maintenant());
    // A copy: the function may replace itself.
    if (const std::function<void(const CleAppel&)> apres = apres_)
        for (const CleAppel& c : cles) apres(c);
    return reponses;
}

// The late answers come: an application that owes no more tells it by the last one.
void BusSimule::rattraper(double quand) {
    for (auto& [nom, app] : applications_)
        if (app.due && app.due->second <= quand) {
            const Objet o{nom, std::move(app.due->first)};
            app.due.reset();
            signaler(o, Sorte::reponse);
        }
    reveiller();
}

// --- The described desktop's own recording --------------------------------------------------------

void BusSimule::commencerScene(std::string nom) {
    enregistre_.scenes.push_back({std::move(nom), {}, {}});
    debutScene_ = maintenant();
}

// Keeps the outcome of a call of the described desktop, once per scene and outcome.
void BusSimule::noter(const CleAppel& cle, const Issue& issue, double envoi) {
    if (rejeu_) return;
    std::vector<ReponseEnregistree>& reponses = enregistre_.scenes.back().reponses;
    const auto meme = [&](const ReponseEnregistree& r) {
        const bool corps = r.issue.corps && issue.corps ? g_variant_equal(r.issue.corps.get(), issue.corps.get())
                                                        : !r.issue.corps && !issue.corps;
        return r.appel == cle && r.issue.code == issue.code && r.issue.erreur == issue.erreur && corps;
    };
    std::erase_if(reponses, meme);
    reponses.push_back({cle, issue, envoi - debutScene_});
}

Issue BusSimule::repondreA(const Appel& a) { return rejeu_ ? repondreRejoue(a) : repondreDecrit(a); }

// --- Replay --------------------------------------------------------------------------------------

bool BusSimule::sceneSuivante() {
    const size_t suivante = scene_ == SIZE_MAX ? 0 : scene_ + 1;
    if (!rejeu_ || suivante >= rejeu_->scenes.size()) return false;
    scene_ = suivante;
    evenements_.clear();
    for (const EvenementEnregistre& e : rejeu_->scenes[scene_].evenements)
        evenements_.push_back({{e.emetteur, e.chemin}, e.sorte});
    reveiller();
    return true;
}

Issue BusSimule::repondreRejoue(const Appel& a) {
    const CleAppel cle = cleDe(a);
    for (size_t s = scene_ + 1; s-- > 0;) {
        const std::vector<ReponseEnregistree>& reponses = rejeu_->scenes[s].reponses;
        for (auto r = reponses.rbegin(); r != reponses.rend(); ++r)
            if (r->appel == cle) return r->issue;
    }
    ++nonEnregistres_;
    appelsNonEnregistres_.push_back(cle);
    return inconnue(a);
}

// --- The described desktop's answers ---------------------------------------------------------------

Issue BusSimule::repondreDecrit(const Appel& a) {
    if (a.destination == BUS_DBUS) return repondreBusDBus(a);
    if (a.destination == REGISTRE) return repondreBureau(a);
    Application* app = applicationDe(a.destination);
    if (!app || app->conduite == Application::Conduite::partie)
        return erreurDBus(DBUS_ERROR_SERVICE_UNKNOWN,
                          "The name " + a.destination + " was not provided by any .service files");
    switch (app->conduite) {
        case Application::Conduite::fausse: return retour(g_variant_new("(ss)", "autre", "type"));
        case Application::Conduite::echoue: return erreurDBus(DBUS_ERROR_FAILED, "the application failed");
        default: return repondreElement(*app, a);
    }
}

Issue BusSimule::repondreBusDBus(const Appel& a) {
    const std::string nom = chaineDe(a.parametres, 0);
    Application* app = applicationDe(nom);
    const bool present = app && app->conduite != Application::Conduite::partie;
    if (a.methode == "GetConnectionUnixProcessID" || a.methode == "GetNameOwner") {
        if (!present)
            return erreurDBus(DBUS_ERROR_NAME_HAS_NO_OWNER, "Could not get owner of name '" + nom + "': no such name");
        if (a.methode == "GetNameOwner") return retour(g_variant_new("(s)", app->decrite.nomUnique.c_str()));
        return retour(g_variant_new("(u)", static_cast<guint32>(app->decrite.pid)));
    }
    if (a.methode == "ListNames") {
        std::vector<std::string> noms{BUS_DBUS, REGISTRE, nomUnique_};
        for (const auto& [unique, ap] : applications_) {
            if (ap.conduite == Application::Conduite::partie) continue;
            noms.push_back(unique);
            if (!ap.decrite.nomConnu.empty()) noms.push_back(ap.decrite.nomConnu);
        }
        return retour(g_variant_new("(@as)", chaines(noms)));
    }
    if (a.methode == "AddMatch" || a.methode == "RemoveMatch") return retour(nullptr);
    return inconnue(a);
}

// The registry: its desktop, whose children are the registered applications' roots, and the
// registration of listeners.
Issue BusSimule::repondreBureau(const Appel& a) {
    if (a.methode == "RegisterEvent" || a.methode == "DeregisterEvent") return retour(nullptr);
    if (a.chemin != RACINE) return erreurDBus(DBUS_ERROR_UNKNOWN_OBJECT, "object " + a.chemin + " does not exist");
    std::vector<Objet> racines;
    for (const auto& [nom, app] : applications_)
        if (app.decrite.inscrite && app.conduite != Application::Conduite::partie && app.elements.count(RACINE))
            racines.push_back({nom, RACINE});
    if (a.interface == I_ACCESSIBLE && a.methode == "GetChildren")
        return retour(g_variant_new("(@a(so))", references(racines)));
    if (a.interface == I_ACCESSIBLE && a.methode == "GetRole")
        return retour(g_variant_new("(u)", static_cast<guint32>(ATSPI_ROLE_DESKTOP_FRAME)));
    if (a.interface == PROPRIETES_DBUS && a.methode == "Get" && chaineDe(a.parametres, 1) == "ChildCount")
        return retour(g_variant_new("(v)", g_variant_new_int32(static_cast<gint32>(racines.size()))));
    return inconnue(a);
}

// The bridge's answer for an object it does not serve.
Issue BusSimule::objetInconnu(const Application& app, const Appel& a) const {
    if (app.decrite.facons & ERREURS_GDBUS)
        return erreurDBus(DBUS_ERROR_UNKNOWN_METHOD, "Object does not exist at path “" + a.chemin + "”");
    return erreurDBus(DBUS_ERROR_UNKNOWN_OBJECT, "object " + a.chemin + " does not exist");
}

// The bridge's answer for an interface the object does not offer.
Issue BusSimule::pasDInterface(const Application& app, const Appel& a) const {
    if (app.decrite.facons & ERREURS_GDBUS)
        return erreurDBus(DBUS_ERROR_UNKNOWN_METHOD,
                          "No such interface “" + a.interface + "” on object at path " + a.chemin);
    return inconnue(a);
}

// What an ended element answers, by its bridge's ways.
Issue BusSimule::repondreFini(const Application& app, const Appel& a, const ElementDecrit& e) {
    if (app.decrite.facons & ABANDONS_SANS_INTERFACE)
        return erreurDBus(DBUS_ERROR_UNKNOWN_METHOD,
                          "No such interface “" + a.interface + "” on object at path " + a.chemin);
    if (!(app.decrite.facons & FANTOMES)) return objetInconnu(app, a);
    ElementDecrit fantome;
    fantome.role = ATSPI_ROLE_INVALID;
    fantome.etats = {ATSPI_STATE_DEFUNCT};
    fantome.interfaces = {I_ACCESSIBLE};
    fantome.parent = e.parent;
    Application copie;
    copie.decrite = app.decrite;
    copie.elements[a.chemin] = std::move(fantome);
    return repondreElement(copie, a);
}

// The children `e` lists: with PRISES_MUETTES, none served by another connection (a socket's
// embedded root).
std::vector<Objet> BusSimule::listes(const Application& app, const ElementDecrit& e) const {
    std::vector<Objet> l;
    for (const Objet& o : e.enfants)
        if (!(app.decrite.facons & PRISES_MUETTES) || o.bus == app.decrite.nomUnique) l.push_back(o);
    return l;
}

Issue BusSimule::repondreElement(Application& app, const Appel& a) {
    auto trouve = app.elements.find(a.chemin);
    if (trouve == app.elements.end()) return objetInconnu(app, a);
    const ElementDecrit& e = trouve->second;
    if (e.fini) return repondreFini(app, a, e);
    if (a.interface == PROPRIETES_DBUS) return repondreProprietes(app, a, e);
    if (std::find(e.interfaces.begin(), e.interfaces.end(), a.interface) == e.interfaces.end())
        return pasDInterface(app, a);
    const std::string& m = a.methode;
    if (a.interface == I_ACCESSIBLE) {
        if (m == "GetRole") return retour(g_variant_new("(u)", e.role));
        if (m == "GetState") return retour(g_variant_new("(@au)", etatsDe(e.etats)));
        if (m == "GetChildren") return retour(g_variant_new("(@a(so))", references(listes(app, e))));
        if (m == "GetInterfaces") return retour(g_variant_new("(@as)", chaines(e.interfaces)));
        if (m == "GetApplication")
            return retour(
                g_variant_new("(@(so))", reference(e.application.value_or(Objet{app.decrite.nomUnique, RACINE}))));
        if (m == "GetChildAtIndex") {
            gint32 i = -1;
            if (a.parametres && g_variant_is_of_type(a.parametres, G_VARIANT_TYPE("(i)")))
                g_variant_get(a.parametres, "(i)", &i);
            const bool dedans = i >= 0 && static_cast<size_t>(i) < e.enfants.size();
            return retour(g_variant_new("(@(so))", reference(dedans ? e.enfants[static_cast<size_t>(i)]
                                                                    : Objet{app.decrite.nomUnique, CHEMIN_NUL})));
        }
    }
    if (a.interface == I_COMPOSANT && m == "GetExtents")
        return retour(g_variant_new("((iiii))", e.etendue[0], e.etendue[1], e.etendue[2], e.etendue[3]));
    if (a.interface == I_DOCUMENT && m == "GetAttributes") {
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a{ss}"));
        for (const auto& [cle, valeur] : e.attributsDocument)
            g_variant_builder_add(&b, "{ss}", cle.c_str(), valeur.c_str());
        return retour(g_variant_new("(@a{ss})", g_variant_builder_end(&b)));
    }
    if (a.interface == I_TEXTE && m == "GetText") return retour(g_variant_new("(s)", e.texte.c_str()));
    if (a.interface == I_COLLECTION && m == "GetMatches") {
        // A rule on states alone: every state named set (MATCH_ALL), or none at all (MATCH_EMPTY).
        GVariant* regle = g_variant_get_child_value(a.parametres, 0);
        GVariant* champs = g_variant_get_child_value(regle, 0);
        GVariant* correspondance = g_variant_get_child_value(regle, 1);
        std::array<uint32_t, 2> voulus{0, 0};
        for (gsize k = 0; k < std::min<gsize>(2, g_variant_n_children(champs)); ++k) {
            GVariant* mot = g_variant_get_child_value(champs, k);
            voulus[k] = static_cast<uint32_t>(g_variant_get_int32(mot));
            g_variant_unref(mot);
        }
        const bool vide = g_variant_get_int32(correspondance) == ATSPI_Collection_MATCH_EMPTY;
        for (GVariant* v : {regle, champs, correspondance}) g_variant_unref(v);
        std::vector<std::string> chemins;
        parcourir(app, a.chemin, chemins);
        std::vector<Objet> trouves;
        for (const std::string& c : chemins) {
            const auto m2 = mots(app.elements.at(c).etats);
            const bool tous = (m2[0] & voulus[0]) == voulus[0] && (m2[1] & voulus[1]) == voulus[1];
            if (vide ? m2[0] == 0 && m2[1] == 0 : tous) trouves.push_back({app.decrite.nomUnique, c});
        }
        return retour(g_variant_new("(@a(so))", references(trouves)));
    }
    return inconnue(a);
}

// The paths of the elements below `chemin` in its application's tree, `chemin`'s own excepted,
// in canonical order (an element before its descendants).
void BusSimule::parcourir(const Application& app, const std::string& chemin, std::vector<std::string>& sortie) const {
    auto e = app.elements.find(chemin);
    if (e == app.elements.end()) return;
    for (const Objet& o : e->second.enfants) {
        if (o.bus != app.decrite.nomUnique || !app.elements.count(o.chemin)) continue;
        sortie.push_back(o.chemin);
        parcourir(app, o.chemin, sortie);
    }
}

Issue BusSimule::repondreProprietes(const Application& app, const Appel& a, const ElementDecrit& e) {
    const std::string interface = chaineDe(a.parametres, 0);
    auto accessible = [&](const std::string& p) -> GVariant* {
        if (p == "Name") return g_variant_new_string(e.nom.c_str());
        if (p == "Description") return g_variant_new_string(e.description.c_str());
        if (p == "Parent") return reference(e.parent.bus.empty() ? Objet{app.decrite.nomUnique, CHEMIN_NUL} : e.parent);
        if (p == "ChildCount") return g_variant_new_int32(static_cast<gint32>(e.enfants.size()));
        return nullptr;
    };
    if (a.methode == "GetAll") {
        if (app.decrite.facons & SANS_GET_ALL) return erreurDBus(DBUS_ERROR_UNKNOWN_INTERFACE, PROPRIETES_DBUS);
        GVariantBuilder b;
        g_variant_builder_init(&b, G_VARIANT_TYPE("a{sv}"));
        if (interface == I_ACCESSIBLE)
            for (const char* p : {"Name", "Description", "Parent", "ChildCount"})
                g_variant_builder_add(&b, "{sv}", p, accessible(p));
        return retour(g_variant_new("(@a{sv})", g_variant_builder_end(&b)));
    }
    if (a.methode != "Get") return inconnue(a);
    const std::string propriete = chaineDe(a.parametres, 1);
    GVariant* valeur = nullptr;
    if (interface == I_ACCESSIBLE) valeur = accessible(propriete);
    if (interface == I_APPLICATION && a.chemin == RACINE && propriete == "ToolkitName")
        valeur = g_variant_new_string(app.decrite.boiteAOutils.c_str());
    if (!valeur) return erreurDBus(DBUS_ERROR_UNKNOWN_PROPERTY, "Property " + propriete + " does not exist");
    return retour(g_variant_new("(v)", valeur));
}

// --- The desktop's switch --------------------------------------------------------------------------

AXError BusSimule::lireAccessibilite(double, bool& active) {
    if (coupe_) return kAXErrorCannotComplete;
    active = accessibilite_;
    return kAXErrorSuccess;
}

AXError BusSimule::fixerAccessibilite(bool active, double) {
    if (coupe_) return kAXErrorCannotComplete;
    accessibilite_ = active;
    return kAXErrorSuccess;
}

// --- Events --------------------------------------------------------------------------------------

std::set<std::string> BusSimule::suivreArbres(const std::set<std::string>& emetteurs, bool annonces,
                                              std::function<void(const Changement&)> surChangement) {
    surChangement_ = std::move(surChangement);
    if (coupe_) {
        suivis_.clear();
        return {};
    }
    std::set<std::string> voulus;
    complet_ = true;
    for (const std::string& e : emetteurs) {
        if (refuses_.count(e)) complet_ = false;
        if (!e.empty() && !refuses_.count(e)) voulus.insert(e);
    }
    // The match rules of the trees newly followed, or of the announcements, are added in one
    // round trip, as on the real bus.
    const bool nouveaux = !std::includes(suivis_.begin(), suivis_.end(), voulus.begin(), voulus.end());
    if (nouveaux || (annonces && !annonces_)) ++allersRetours_;
    suivis_ = std::move(voulus);
    annonces_ = annonces;
    return suivis_;
}

bool BusSimule::amene(const std::string& emetteur, Sorte s) const {
    return !coupe_ && suivis_.count(emetteur) && (!sorteDAnnonce(s) || annonces_);
}

void BusSimule::signaler(const Objet& o, Sorte sorte) {
    if (!rejeu_ && !amene(o.bus, sorte)) return;  // no match rule brings it here
    evenements_.push_back({o, sorte});
    reveiller();
}

void BusSimule::vidanger() {
    uint64_t expirations = 0;
    if (read(reveil_, &expirations, sizeof expirations) < 0) expirations = 0;
    rattraper(maintenant());
    // Delivering may make the parts call again, and the calls queue events: those are for the
    // next drain.
    // A replayed event was brought when recorded: one whose tree or kind the parts do not follow
    // yet waits for them, until its scene ends.
    std::vector<EnAttente> livres = std::exchange(evenements_, {});
    for (const EnAttente& e : livres) {
        if (!surChangement_ || !amene(e.objet.bus, e.sorte)) {
            if (rejeu_) evenements_.push_back(e);
            continue;
        }
        if (!rejeu_)
            enregistre_.scenes.back().evenements.push_back(
                {maintenant() - debutScene_, e.objet.bus, e.objet.chemin, e.sorte});
        surChangement_({e.objet.bus.c_str(), e.objet.chemin.c_str(), e.sorte});
    }
    reveiller();
}

// --- Changes a test makes ------------------------------------------------------------------------

Objet BusSimule::ajouterApplication(ApplicationDecrite a, std::optional<ElementDecrit> racine) {
    const std::string nom = a.nomUnique;
    applications_[nom].decrite = std::move(a);
    if (racine) placer(nom, RACINE, std::move(*racine));
    return {nom, RACINE};
}

Objet BusSimule::placer(const std::string& bus, const std::string& chemin, ElementDecrit e) {
    applications_.at(bus).elements[chemin] = std::move(e);
    return {bus, chemin};
}

ElementDecrit& BusSimule::decrit(const Objet& o) { return applications_.at(o.bus).elements.at(o.chemin); }

Objet BusSimule::ajouter(const Objet& parent, ElementDecrit e, std::string chemin) {
    Application& app = applications_.at(parent.bus);
    if (chemin.empty()) chemin = "/org/a11y/atspi/accessible/" + std::to_string(app.suivant++);
    e.parent = parent;
    const Objet o = placer(parent.bus, chemin, std::move(e));
    decrit(parent).enfants.push_back(o);
    if (!(app.decrite.facons & PILES_MUETTES) || parent.chemin == RACINE) signaler(parent, Sorte::enfants);
    return o;
}

void BusSimule::embarquer(const Objet& prise, const Objet& racine) {
    decrit(prise).enfants.push_back(racine);
    if (auto a = applications_.find(racine.bus); a != applications_.end())
        if (auto r = a->second.elements.find(racine.chemin); r != a->second.elements.end()) r->second.parent = prise;
    if (!(applications_.at(prise.bus).decrite.facons & PRISES_MUETTES)) signaler(prise, Sorte::enfants);
}

void BusSimule::retirer(const Objet& o) {
    ElementDecrit& e = decrit(o);
    const Objet parent = e.parent;
    if (!parent.bus.empty()) {
        std::vector<Objet>& freres = decrit(parent).enfants;
        std::erase(freres, o);
        const Application& app = applications_.at(parent.bus);
        if (!(app.decrite.facons & PILES_MUETTES) || parent.chemin == RACINE) signaler(parent, Sorte::enfants);
    }
    finir(o);
}

void BusSimule::finir(const Objet& o) {
    decrit(o).fini = true;
    signaler(o, Sorte::fin);
}

void BusSimule::renommer(const Objet& o, std::string nom) {
    decrit(o).nom = std::move(nom);
    signaler(o, Sorte::nom);
}

void BusSimule::montrer(const Objet& o, bool montre) {
    const Application& app = applications_.at(o.bus);
    ElementDecrit& e = decrit(o);
    const bool porteur = std::any_of(e.enfants.begin(), e.enfants.end(), [&](const Objet& c) {
        return c.bus == o.bus && app.elements.count(c.chemin) &&
               app.elements.at(c.chemin).role == ATSPI_ROLE_DOCUMENT_WEB;
    });
    for (AtspiStateType s : {ATSPI_STATE_SHOWING, ATSPI_STATE_VISIBLE})
        if (montre)
            e.etats.insert(s);
        else
            e.etats.erase(s);
    if ((app.decrite.facons & PORTEURS_D_ABORD) && porteur) {
        signaler(e.parent.bus.empty() ? o : e.parent, Sorte::etat);
        return;
    }
    signaler(o, Sorte::etat);
    for (const Objet& c : std::vector<Objet>(e.enfants))
        if (c.bus == o.bus && app.elements.count(c.chemin)) montrer(c, montre);
}

void BusSimule::chargerDocument(const Objet& o, std::string adresse) {
    decrit(o).attributsDocument["DocURL"] = std::move(adresse);
    signaler(o, Sorte::document);
}

// --- Behaviour on demand -------------------------------------------------------------------------

void BusSimule::ralentir(const std::string& bus, double secondes) {
    Application& app = applications_.at(bus);
    app.conduite = Application::Conduite::repond;
    app.lenteur = secondes;
}

void BusSimule::refuserSuivi(const std::string& bus, bool refuse) {
    if (refuse)
        refuses_.insert(bus);
    else
        refuses_.erase(bus);
}

void BusSimule::taire(const std::string& bus) { applications_.at(bus).conduite = Application::Conduite::muette; }
void BusSimule::fausser(const std::string& bus) { applications_.at(bus).conduite = Application::Conduite::fausse; }
void BusSimule::fairEchouer(const std::string& bus) { applications_.at(bus).conduite = Application::Conduite::echoue; }
void BusSimule::partir(const std::string& bus) { applications_.at(bus).conduite = Application::Conduite::partie; }

void BusSimule::retablir(const std::string& bus) {
    Application& app = applications_.at(bus);
    app.conduite = Application::Conduite::repond;
    app.lenteur = 0;
    app.libre = 0;
}

// --- Counts --------------------------------------------------------------------------------------

size_t BusSimule::compte(std::string_view methode) const {
    return static_cast<size_t>(
        std::count_if(journal_.begin(), journal_.end(), [&](const CleAppel& c) { return c.methode == methode; }));
}

size_t BusSimule::compte(std::string_view methode, const std::string& bus) const {
    return static_cast<size_t>(std::count_if(journal_.begin(), journal_.end(), [&](const CleAppel& c) {
        return c.methode == methode && c.destination == bus;
    }));
}

size_t BusSimule::comptePour(const Objet& o) const {
    return static_cast<size_t>(std::count_if(journal_.begin(), journal_.end(), [&](const CleAppel& c) {
        return c.destination == o.bus && c.chemin == o.chemin;
    }));
}

}  // namespace tarmilo::linux_
