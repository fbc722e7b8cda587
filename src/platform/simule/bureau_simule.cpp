#include "platform/simule/bureau_simule.h"

#include <algorithm>
#include <cerrno>
#include <numeric>
#include <set>
#include <stdexcept>
#include <tuple>
#include <typeinfo>

namespace tarmilo {
namespace {

// The messaging timeout of the accessibility interface when none was set.
constexpr double DELAI_PAR_DEFAUT = 6.0;
// Most symbolic links followed while resolving one path, as the kernel's ELOOP limit.
constexpr int LIENS_MAX = 40;

// A reference to one node of one desktop. Many references may point at the same node.
class ElementSimule final : public ElementPlateforme {
public:
    ElementSimule(const BureauSimule* de, uint32_t numero) : bureau(de), id(numero) {}
    bool egal(const ElementPlateforme& autre) const override {
        if (const auto* r = dynamic_cast<const RepresentantSimule*>(&autre))
            return r->elementSimule() && egal(*r->elementSimule());
        if (typeid(autre) != typeid(ElementSimule)) return false;
        const auto& e = static_cast<const ElementSimule&>(autre);
        return e.bureau == bureau && e.id == id;
    }
    const BureauSimule* bureau;
    uint32_t id;
};

bool porteElement(const Valeur& v) { return v.si<Element>() || v.tableau(); }

bool contient(const Rect& r, double x, double y) {
    return x >= r.x && x < r.x + r.largeur && y >= r.y && y < r.y + r.hauteur;
}

}  // namespace

BureauSimule::BureauSimule() {
    apps_.push_back(Application{.pid = 0, .noeud = AUCUN, .repond = true});
    apps_[0].noeud = creerNoeud(0);
}

// --- Nodes and references ---

uint32_t BureauSimule::creerNoeud(uint32_t app) {
    noeuds_.emplace_back().app = app;
    return static_cast<uint32_t>(noeuds_.size() - 1);
}

uint32_t BureauSimule::appDuPid(int32_t pid) {
    auto [it, nouvelle] = appsParPid_.try_emplace(pid, static_cast<uint32_t>(apps_.size()));
    if (nouvelle) {
        apps_.push_back(Application{.pid = pid});
        apps_.back().noeud = creerNoeud(it->second);
    }
    return it->second;
}

Element BureauSimule::reference(uint32_t noeud) const { return std::make_shared<const ElementSimule>(this, noeud); }

uint32_t BureauSimule::noeudDe(const Element& e) const {
    if (const auto* r = dynamic_cast<const RepresentantSimule*>(e.get())) return noeudDe(r->elementSimule());
    if (!e) return AUCUN;
    // typeid evaluates a polymorphic operand: it is given the object, not the call that reaches it.
    const auto& objet = *e;
    if (typeid(objet) != typeid(ElementSimule)) return AUCUN;
    const auto& s = static_cast<const ElementSimule&>(objet);
    return s.bureau == this ? s.id : AUCUN;
}

// The node of an element given to a building method; anything else is a mistake of the test.
uint32_t BureauSimule::noeudConnu(const Element& e) const {
    uint32_t id = noeudDe(e);
    if (id == AUCUN) throw std::invalid_argument("élément étranger au bureau simulé");
    return id;
}

// A value as handed out: every element in it becomes a new reference to the same node.
Valeur BureauSimule::exporter(const Valeur& v) const {
    if (const Element* e = v.si<Element>()) {
        uint32_t id = noeudDe(*e);
        return id == AUCUN ? v : Valeur(reference(id));
    }
    const Tableau* t = v.tableau();
    if (!t || std::none_of(t->begin(), t->end(), porteElement)) return v;
    Tableau copie;
    copie.reserve(t->size());
    for (const Valeur& x : *t) copie.push_back(exporter(x));
    return Valeur(std::move(copie));
}

// --- Building the desktop ---

Element BureauSimule::application(int32_t pid) {
    Application& app = apps_[appDuPid(pid)];
    if (!app.repond) {
        app.repond = true;
        fixer(reference(app.noeud), "AXRole", "AXApplication");
    }
    return reference(app.noeud);
}

Element BureauSimule::systeme() { return reference(apps_[0].noeud); }

Element BureauSimule::nouvelElement(int32_t pid) {
    application(pid);
    return reference(creerNoeud(appDuPid(pid)));
}

Element BureauSimule::enfant(const Element& parent, std::string role, std::string titre) {
    Element e = reference(creerNoeud(noeud(parent).app));
    fixer(e, "AXRole", std::move(role));
    if (!titre.empty()) fixer(e, "AXTitle", std::move(titre));
    fixer(e, "AXParent", parent);

    // Appended in place when only this node holds the list (every read hands out a copy), so
    // that a parent of many children costs no copy per child.
    Attribut* liste = attribut(noeud(parent), "AXChildren");
    if (Tableau* enfants = liste ? liste->valeur.tableauExclusif() : nullptr) {
        enfants->push_back(e);
    } else {
        Tableau copie = liste && liste->valeur.tableau() ? *liste->valeur.tableau() : Tableau{};
        copie.push_back(e);
        fixer(parent, "AXChildren", std::move(copie));
    }
    return e;
}

BureauSimule::Attribut* BureauSimule::attribut(Noeud& n, const std::string& nom) {
    auto it = std::find_if(n.attributs.begin(), n.attributs.end(), [&](const Attribut& a) { return a.nom == nom; });
    return it == n.attributs.end() ? nullptr : &*it;
}

void BureauSimule::fixer(const Element& e, const std::string& nom, Valeur v) {
    Noeud& n = noeud(e);
    if (Attribut* a = attribut(n, nom))
        a->valeur = std::move(v);
    else
        n.attributs.push_back(Attribut{nom, std::move(v)});
}

void BureauSimule::retirer(const Element& e, const std::string& nom) {
    std::erase_if(noeud(e).attributs, [&](const Attribut& a) { return a.nom == nom; });
}

void BureauSimule::placer(const Element& e, Rect cadre) {
    uint32_t id = noeudConnu(e);
    std::erase_if(placements_, [&](const auto& p) { return p.first == id; });
    placements_.emplace_back(id, cadre);
}

void BureauSimule::placerSansElement(Rect cadre) { placements_.emplace_back(AUCUN, cadre); }

// --- Failures ---

void BureauSimule::echecRequete(const Element& e, AXError code) { noeud(e).echec = code; }

void BureauSimule::echecAttribut(const Element& e, const std::string& nom, AXError code) {
    auto& echecs = noeud(e).echecsAttributs;
    std::erase_if(echecs, [&](const auto& p) { return p.first == nom; });
    if (code != 0) echecs.emplace_back(nom, code);
}

void BureauSimule::echecNoms(const Element& e, AXError code) { noeud(e).echecNoms = code; }

void BureauSimule::remplacerLot(const Element& e, ValeurOpt brute) { noeud(e).lotRemplace = std::move(brute); }

void BureauSimule::retablirLot(const Element& e) { noeud(e).lotRemplace.reset(); }

void BureauSimule::detruire(const Element& e) { noeud(e).detruit = true; }

void BureauSimule::figer(int32_t pid, bool fige) { apps_[appDuPid(pid)].figee = fige; }

void BureauSimule::terminer(int32_t pid) {
    apps_[appDuPid(pid)].terminee = true;
    retirerProcessus(pid);
}

void BureauSimule::reutiliserPid(int32_t pid) {
    terminer(pid);
    appsParPid_.erase(pid);
}

void BureauSimule::retirerAcces(bool retire) { accesRetire_ = retire; }

// --- The gate every accessibility request on an element goes through ---

AXError BureauSimule::admettre(Requete sorte, const Element& e, uint32_t& id) {
    ++compteurs_[static_cast<size_t>(sorte)];
    if (avantRequete && !dansAvantRequete_) {
        dansAvantRequete_ = true;
        avantRequete(e);
        dansAvantRequete_ = false;
    }
    if (accesRetire_) return refuser(kAXErrorAPIDisabled);
    id = noeudDe(e);
    if (id == AUCUN) return refuser(kAXErrorIllegalArgument);
    return refuser(etatDuNoeud(id));
}

AXError BureauSimule::refuser(AXError code) {
    if (code != kAXErrorSuccess) ++refus_[code];
    return code;
}

// What a request on a live reference to node `id` meets before it reaches the attributes.
AXError BureauSimule::etatDuNoeud(uint32_t id) {
    const Noeud& n = noeuds_[id];
    if (n.detruit) return kAXErrorInvalidUIElement;
    if (AXError code = etatApplication(n)) return code;
    return n.echec;
}

// Whether the application of `n` answers; waiting for one that does not costs the timeout.
AXError BureauSimule::etatApplication(const Noeud& n) {
    const Application& app = apps_[n.app];
    if (app.terminee) return kAXErrorInvalidUIElement;
    if (app.figee || !app.repond) {
        avancer(delaiEnVigueur(n));
        return kAXErrorCannotComplete;
    }
    return kAXErrorSuccess;
}

// The timeout set on the element itself, else the global one (set on a system-wide element),
// else the interface's default: a timeout set on an application element does not reach its
// other elements.
double BureauSimule::delaiEnVigueur(const Noeud& n) const {
    if (n.delai > 0) return n.delai;
    return delaiSysteme_ > 0 ? delaiSysteme_ : DELAI_PAR_DEFAUT;
}

AXError BureauSimule::valeurAttribut(const Noeud& n, const std::string& nom, Valeur& sortie) const {
    for (const auto& [nomEchec, code] : n.echecsAttributs)
        if (nomEchec == nom) return code;
    for (const Attribut& a : n.attributs)
        if (a.nom == nom) {
            sortie = exporter(a.valeur);
            return kAXErrorSuccess;
        }
    return kAXErrorAttributeUnsupported;
}

// --- Plateforme: accessibility ---

Element BureauSimule::creerElementApplication(int32_t pid) { return reference(apps_[appDuPid(pid)].noeud); }

AXError BureauSimule::fixerDelaiMessages(const Element& element, float secondes) {
    ++compteurs_[static_cast<size_t>(Requete::delaiMessages)];
    uint32_t id = noeudDe(element);
    if (id == AUCUN || secondes < 0) return kAXErrorIllegalArgument;
    noeuds_[id].delai = secondes;
    if (id == apps_[0].noeud) delaiSysteme_ = secondes;
    return kAXErrorSuccess;
}

AXError BureauSimule::copierValeursMultiples(const Element& element, const std::vector<std::string>& noms,
                                             ValeurOpt& sortie) {
    sortie.reset();
    if (passeEnCours_ && noms != passes_.back().attributs) ++lecturesHorsPolitique_;
    uint32_t id = AUCUN;
    if (AXError code = admettre(Requete::valeursMultiples, element, id)) return code;
    const Noeud& n = noeuds_[id];
    if (n.lotRemplace) {
        sortie = *n.lotRemplace;
        return kAXErrorSuccess;
    }
    Tableau valeurs(noms.size());
    for (size_t i = 0; i < noms.size(); ++i)
        if (AXError code = valeurAttribut(n, noms[i], valeurs[i])) valeurs[i] = ErreurAX{code};
    sortie = Valeur(std::move(valeurs));
    return kAXErrorSuccess;
}

AXError BureauSimule::copierValeur(const Element& element, const std::string& nom, ValeurOpt& sortie) {
    sortie.reset();
    uint32_t id = AUCUN;
    if (AXError code = admettre(Requete::valeur, element, id)) return code;
    Valeur v;
    if (AXError code = valeurAttribut(noeuds_[id], nom, v)) return code;
    sortie = std::move(v);
    return kAXErrorSuccess;
}

AXError BureauSimule::copierNomsAttributs(const Element& element, ValeurOpt& sortie) {
    sortie.reset();
    uint32_t id = AUCUN;
    if (AXError code = admettre(Requete::nomsAttributs, element, id)) return code;
    const Noeud& n = noeuds_[id];
    if (n.echecNoms) return n.echecNoms;
    Tableau noms;
    noms.reserve(n.attributs.size());
    for (const Attribut& a : n.attributs) noms.emplace_back(a.nom);
    sortie = Valeur(std::move(noms));
    return kAXErrorSuccess;
}

AXError BureauSimule::ecrireValeur(const Element& element, const std::string& nom, const Valeur& valeur) {
    uint32_t id = AUCUN;
    AXError code = admettre(Requete::ecriture, element, id);
    if (code == kAXErrorSuccess) {
        auto it = resultatsEcriture_.find(nom);
        if (it != resultatsEcriture_.end()) code = it->second;
    }
    ecritures_.push_back(Ecriture{id == AUCUN ? element : reference(id), nom, valeur, code});
    return code;
}

AXError BureauSimule::copierElementALaPosition(const Element& systeme, float x, float y, Element& sortie) {
    sortie.reset();
    uint32_t id = AUCUN;
    if (AXError code = admettre(Requete::elementALaPosition, systeme, id)) return code;
    for (auto p = placements_.rbegin(); p != placements_.rend(); ++p) {
        if (p->first == AUCUN) {
            if (!contient(p->second, x, y)) continue;
            return kAXErrorSuccess;
        }
        const Noeud& n = noeuds_[p->first];
        if (n.detruit || apps_[n.app].terminee || !contient(p->second, x, y)) continue;
        // The application under the point answers the hit test.
        if (AXError code = etatApplication(n)) return refuser(code);
        sortie = reference(p->first);
        return kAXErrorSuccess;
    }
    return kAXErrorNoValue;
}

AXError BureauSimule::pidDeElement(const Element& element, int32_t& pid) {
    uint32_t id = AUCUN;
    if (AXError code = admettre(Requete::pid, element, id)) return code;
    pid = apps_[noeuds_[id].app].pid;
    return kAXErrorSuccess;
}

// --- Plateforme: processes, bundles, links, clock ---

void BureauSimule::fixerConfiance(bool confiance) { confiance_ = confiance; }

void BureauSimule::resultatEcriture(const std::string& nom, AXError code) { resultatsEcriture_[nom] = code; }

void BureauSimule::ajouterProcessus(int32_t pid, std::optional<std::string> cheminExecutable) {
    retirerProcessus(pid);
    processus_.emplace_back(pid, std::move(cheminExecutable));
}

void BureauSimule::retirerProcessus(int32_t pid) {
    std::erase_if(processus_, [&](const auto& p) { return p.first == pid; });
}

void BureauSimule::ajouterBundle(const std::string& chemin, std::optional<std::string> identifiant,
                                 std::optional<std::string> executable) {
    bundles_[chemin] = Bundle{std::move(identifiant), std::move(executable)};
}

int BureauSimule::lecturesIdentifiant(const std::string& chemin) const {
    auto it = lecturesIdentifiant_.find(chemin);
    return it == lecturesIdentifiant_.end() ? 0 : it->second;
}

void BureauSimule::lien(const std::string& chemin, const std::string& cible) { liens_[chemin] = cible; }

std::vector<int32_t> BureauSimule::listerPids() {
    ++listages_;
    std::vector<int32_t> pids;
    pids.reserve(processus_.size());
    for (const auto& p : processus_) pids.push_back(p.first);
    return pids;
}

std::optional<std::string> BureauSimule::cheminExecutable(int32_t pid) {
    for (const auto& p : processus_)
        if (p.first == pid) return p.second;
    return std::nullopt;
}

std::optional<std::string> BureauSimule::identifiantDeBundle(const std::string& chemin) {
    ++lecturesIdentifiant_[chemin];
    auto it = bundles_.find(chemin);
    return it == bundles_.end() ? std::nullopt : it->second.identifiant;
}

std::optional<std::string> BureauSimule::executableDeBundle(const std::string& chemin) {
    auto it = bundles_.find(chemin);
    return it == bundles_.end() ? std::nullopt : it->second.executable;
}

// Replaces the longest leading part of the path that is a link with the link's target, and
// again, until no leading part is a link. A loop of links leaves the path unchanged.
std::string BureauSimule::resoudreLiens(const std::string& chemin) {
    std::string courant = chemin;
    for (int tour = 0; tour <= LIENS_MAX; ++tour) {
        size_t fin = courant.size();
        for (;;) {
            auto it = liens_.find(courant.substr(0, fin));
            if (it != liens_.end()) {
                courant = it->second + courant.substr(fin);
                break;
            }
            fin = fin == 0 ? std::string::npos : courant.rfind('/', fin - 1);
            if (fin == std::string::npos || fin == 0) return courant;
        }
    }
    return chemin;
}

int BureauSimule::signalNul(int32_t pid) {
    bool vivant = std::any_of(processus_.begin(), processus_.end(), [&](const auto& p) { return p.first == pid; });
    return vivant ? 0 : ESRCH;
}

ListeFenetres BureauSimule::copierListeFenetres() {
    ++demandesListeFenetres_;
    avancer(dureeListeFenetres_);
    return listeFenetres_;
}

// --- Announcements ---

void BureauSimule::annoncer(const Element& e, std::string notification, double dans, std::function<void()> changement) {
    annonces_.push_back({monotone_ + dans, ordreAnnonces_++, {e, std::move(notification)}, std::move(changement)});
}

std::optional<BureauSimule::AnnonceSimulee> BureauSimule::prochaineAnnonce(double echeance) {
    auto prochaine = std::min_element(annonces_.begin(), annonces_.end(), [](const auto& a, const auto& b) {
        return std::tie(a.quand, a.ordre) < std::tie(b.quand, b.ordre);
    });
    if (prochaine == annonces_.end() || prochaine->quand > echeance) {
        monotone_ = std::max(monotone_, echeance);
        return std::nullopt;
    }
    AnnonceEnAttente due = std::move(*prochaine);
    annonces_.erase(prochaine);
    avancer(std::max(0.0, due.quand - monotone_));
    if (due.changement) due.changement();
    return std::move(due.annonce);
}

Annonce BureauSimule::genreDe(const std::string& notification) {
    static const std::set<std::string> arbre = {"AXCreated", "AXUIElementDestroyed", "AXLoadComplete"};
    static const std::set<std::string> changement = {"AXTitleChanged",
                                                     "AXValueChanged",
                                                     "AXMoved",
                                                     "AXResized",
                                                     "AXWindowMoved",
                                                     "AXWindowResized",
                                                     "AXFocusedWindowChanged",
                                                     "AXApplicationActivated",
                                                     "AXApplicationDeactivated"};
    if (arbre.count(notification)) return Annonce::arbre;
    if (notification == REPONSE_TARDIVE) return Annonce::reponse;
    return changement.count(notification) ? Annonce::changement : Annonce::aucune;
}

std::vector<std::string> BureauSimule::nonAnnonces(const Element& element, const std::vector<std::string>& noms) {
    const std::optional<Appartenance> a = appartenance(element);
    auto annoncees = a ? annoncees_.find(a->pid) : annoncees_.end();
    if (annoncees == annoncees_.end()) return noms;
    std::vector<std::string> non;
    for (const std::string& nom : noms)
        if (std::find(annoncees->second.begin(), annoncees->second.end(), nom) == annoncees->second.end())
            non.push_back(nom);
    return non;
}

Annonce BureauSimule::attendreAnnonce(double echeance) {
    if (lectureDesAnnonces_ > 0) {
        avancer(lectureDesAnnonces_);
        if (Annonce venue = annonceEcoutee(monotone_); venue != Annonce::aucune) return venue;
    }
    return annonceEcoutee(echeance);
}

Annonce BureauSimule::annonceEcoutee(double echeance) {
    const uint32_t application = ecoute_.application ? noeudDe(ecoute_.application) : AUCUN;
    while (std::optional<AnnonceSimulee> a = prochaineAnnonce(echeance)) {
        const uint32_t id = noeudDe(a->element);
        const Annonce genre = genreDe(a->notification);
        if (application != AUCUN && id != AUCUN && noeuds_[id].app == noeuds_[application].app &&
            genre != Annonce::aucune)
            return genre;
    }
    return Annonce::aucune;
}

std::optional<BureauSimule::Appartenance> BureauSimule::appartenance(const Element& e) const {
    const uint32_t id = noeudDe(e);
    if (id == AUCUN) return std::nullopt;
    const Application& app = apps_[noeuds_[id].app];
    return Appartenance{app.pid, reference(app.noeud), !noeuds_[id].detruit && !app.terminee};
}

AXError BureauSimule::messageApplication(const Element& e) {
    const uint32_t id = noeudDe(e);
    if (id == AUCUN) return kAXErrorIllegalArgument;
    return noeuds_[id].detruit ? kAXErrorInvalidUIElement : etatApplication(noeuds_[id]);
}

uint64_t BureauSimule::refusees(AXError code) const {
    auto it = refus_.find(code);
    return it == refus_.end() ? 0 : it->second;
}

uint64_t BureauSimule::requetes() const { return std::accumulate(compteurs_.begin(), compteurs_.end(), uint64_t{0}); }

}  // namespace tarmilo
