// The reads of the backend's state (atspi_contexte.h): each attribute names the calls that answer
// it (atspi_attributs.h); a read is served from the mirror during a pass when it can be, else
// made live, each call needed once (atspi_appels.cpp); the answers are turned into values,
// references into elements.
#include <algorithm>
#include <cstring>

#include "platform/linux/atspi_contexte.h"
#include "platform/linux/atspi_roles.h"

namespace tarmilo::linux_ {
namespace {

Valeur valeurEtendue(const std::string& nom, const Arg& iiii) {
    const Etendue e = etendueDe(iiii);
    if (nom == "AXPosition") return Point{double(e.x), double(e.y)};
    return Taille{double(e.largeur), double(e.hauteur)};
}

// A document's address, in the document attribute the engine names it by.
Valeur valeurAdresse(const Arg& attributsDuDocument) {
    for (const char* cle : {"URI", "DocURL"})
        if (const char* adresse = attributsDuDocument.entree(cle).chaine()) return Url{adresse};
    return erreur(kAXErrorNoValue);
}

Valeur valeurEtat(const std::string& nom, const Arg& au) {
    Etats etats = etatsDe(au);
    if (nom == "AXFocused") return etats.a(ATSPI_STATE_FOCUSED);
    return etats.a(ATSPI_STATE_SENSITIVE) || etats.a(ATSPI_STATE_ENABLED);  // AXEnabled
}

}  // namespace

// --- Reading an element --------------------------------------------------------------------------

AXError Contexte::lireElement(const ElementAtspi& e, const std::vector<std::string>& noms, Tableau& sortie) {
    oublierSiReconnecte();
    if (e.genre == Genre::Systeme) return lireSysteme(noms, sortie);
    const bool application = e.genre == Genre::Application;
    Ref r;
    AXError code = resoudre(e, r);
    if (code == kAXErrorSuccess) code = lireObjet(r, noms, sortie);
    // An application that re-registered under a new bus name is read there.
    if (code == kAXErrorInvalidUIElement && application) {
        Ref ancienne = r;
        code = resoudre(e, r, true);
        if (code == kAXErrorSuccess) code = r == ancienne ? kAXErrorInvalidUIElement : lireObjet(r, noms, sortie);
    }
    return code;
}

// During a pass, the reads are served from the mirror while they can be.
AXError Contexte::lireObjet(const Ref& r, const std::vector<std::string>& noms, Tableau& sortie) {
    if (std::optional<AXError> code = miroir.servir(r, noms, sortie, traduction)) return *code;
    // An element whose end was announced is gone, whatever its bridge still answers.
    const AXError code = fiches.defunt(r) ? kAXErrorInvalidUIElement : lireVivant(r, noms, sortie);
    // An element gone is forgotten whole, its interfaces too (a web page's elements are new at
    // every load: kept, they would pile up), and its parent read again at the next pass.
    if (code == kAXErrorInvalidUIElement) miroir.oublierElement(r);
    return code;
}

// Reads `noms` of `r` from the application, each call needed made once.
AXError Contexte::lireVivant(const Ref& r, const std::vector<std::string>& noms, Tableau& sortie) {
    const unsigned besoins = besoinsDe(noms);
    const bool racine = r.chemin == RACINE;
    Lecture l = appels.lire(r, besoins & ~B_APPLICATION, annuaire.delai(r));
    if (besoins & ~B_APPLICATION) {
        if (AXError c = codeGlobal(l.codes()); c != kAXErrorSuccess) return c;
        if (!present(l)) return kAXErrorInvalidUIElement;
    }
    for (const std::string& nom : noms) {
        const Attribut* a = attribut(nom);
        if (nom == "AXEnhancedUserInterface") {
            sortie.push_back(racine ? valeurInterfaceEnrichie() : erreur(kAXErrorAttributeUnsupported));
        } else if (a && a->besoins == B_APPLICATION) {
            sortie.push_back(racine ? valeurApplication(nom, r) : erreur(kAXErrorAttributeUnsupported));
        } else {
            sortie.push_back(valeurLue(nom, r, l));
        }
    }
    return kAXErrorSuccess;
}

// --- Values of a read ----------------------------------------------------------------------------

Valeur Contexte::valeurLue(const std::string& nom, const Ref& r, const Lecture& l) {
    const Attribut* a = attribut(nom);
    if (!a) return erreur(kAXErrorAttributeUnsupported);
    const Reponse& rep = l.de(a->lu());
    if (rep.code != kAXErrorSuccess) return erreur(rep.code);
    const Arg corps = rep.corps.enfant(0);
    if (nom == "AXRole" || nom == "AXSubrole") {
        const Reponse& e = l.de(B_ETATS);
        Etats etats = e.code == kAXErrorSuccess ? etatsDe(e.corps.enfant(0)) : Etats{};
        return valeurDeRole(nom, corps.u32().value_or(ATSPI_ROLE_INVALID), etats);
    }
    if (nom == "AXTitle") return chaineDe(corps.entree("Name"));
    if (nom == "AXDescription") return chaineDe(corps.entree("Description"));
    if (nom == "AXParent") return valeurParent(corps, r);
    if (nom == "AXChildren") return valeurEnfants(corps, r, l.de(B_PROPRIETES));
    if (nom == "AXPosition" || nom == "AXSize") return valeurEtendue(nom, corps);
    if (nom == "AXURL") return valeurAdresse(corps);
    if (nom == "AXValue") return chaineDe(corps);
    return valeurEtat(nom, corps);  // AXFocused, AXEnabled
}

Valeur Contexte::valeurParent(const Arg& proprietes, const Ref& r) {
    Ref p = refDe(proprietes.entree("Parent"));
    // An application's parent is the registry's desktop: the application is the top.
    if (estNulle(p) || (r.chemin == RACINE && p.chemin == RACINE)) return erreur(kAXErrorNoValue);
    return Valeur(objet(p));
}

Valeur Contexte::valeurEnfants(const Arg& enfants, const Ref& r, const Reponse& proprietes) {
    std::vector<Ref> refs = refsDe(enfants);
    const int32_t nombre =
        proprietes.code == kAXErrorSuccess ? nombreEnfants(proprietes.corps.enfant(0).entree("ChildCount")) : -1;
    AXError c = appels.completerParIndex(r, nombre, refs);
    return c == kAXErrorSuccess ? tableauElements(refs) : erreur(c);
}

// --- The application's and the system-wide element's level -------------------------------------

Valeur Contexte::valeurApplication(const std::string& nom, const Ref& app) {
    if (nom == "AXWindows") {
        std::vector<Ref> fenetres;
        AXError c = bureau.fenetres(app, fenetres);
        return c == kAXErrorSuccess ? tableauElements(fenetres) : erreur(c);
    }
    if (nom == "AXFocusedUIElement") return focusDe(app.bus);
    int32_t pid = 0;
    if (AXError c = annuaire.pidConnexion(app.bus, pid); c != kAXErrorSuccess) return erreur(c);
    auto devant = bureau.pidAuPremierPlan();
    return devant && *devant == pid;  // AXFrontmost
}

// The element that holds the focus in the application served by `nomBus`.
Valeur Contexte::focusDe(const std::string& nomBus) {
    Ref focus;
    AXError c = bureau.focalise(nomBus, focus);
    return c == kAXErrorSuccess ? Valeur(objet(focus)) : erreur(c);
}

AXError Contexte::lireSysteme(const std::vector<std::string>& noms, Tableau& sortie) {
    if (!bus.connecte()) return kAXErrorAPIDisabled;
    for (const std::string& nom : noms) {
        if (nom == "AXRole") {
            sortie.push_back(std::string("AXSystemWide"));
        } else if (nom == "AXFocusedApplication" || nom == "AXFocusedUIElement") {
            sortie.push_back(focusDuSysteme(nom));
        } else {
            sortie.push_back(erreur(kAXErrorAttributeUnsupported));
        }
    }
    return kAXErrorSuccess;
}

// The application in front (AXFocusedApplication) or the element that holds its focus
// (AXFocusedUIElement).
Valeur Contexte::focusDuSysteme(const std::string& nom) {
    auto pid = bureau.pidAuPremierPlan();
    if (!pid) return erreur(kAXErrorNoValue);
    if (nom == "AXFocusedApplication") return application(*pid);
    std::string b;
    AXError c = annuaire.busPourPid(*pid, b, false);
    return c == kAXErrorSuccess ? focusDe(b) : erreur(c);
}

AXError Contexte::elementAuPoint(float x, float y, Element& sortie) {
    int32_t pid = 0;
    Ref r;
    AXError code = bureau.auPoint(x, y, pid, r);
    if (code == kAXErrorSuccess) sortie = estNulle(r) ? application(pid) : objet(r);
    return code;
}

// --- Attribute names and writing -----------------------------------------------------------------

AXError Contexte::nomsAttributs(const ElementAtspi& e, Tableau& sortie) {
    oublierSiReconnecte();
    if (e.genre == Genre::Systeme) {
        if (!bus.connecte()) return kAXErrorAPIDisabled;
        for (const char* nom : {"AXRole", "AXFocusedApplication", "AXFocusedUIElement"})
            sortie.push_back(std::string(nom));
        return kAXErrorSuccess;
    }
    Ref r;
    if (AXError c = resoudre(e, r); c != kAXErrorSuccess) return c;
    Lecture l = appels.lire(r, B_ROLE | B_ETATS | B_INTERFACES, annuaire.delai(r));
    if (AXError c = codeGlobal({l.de(B_ROLE).code, l.de(B_ETATS).code, l.de(B_INTERFACES).code}); c != kAXErrorSuccess)
        return c;
    const Reponse& i = l.de(B_INTERFACES);
    const unsigned offertes = i.code == kAXErrorSuccess ? masqueInterfaces(i.corps.enfant(0)) : 0;
    const bool aSousRole = std::holds_alternative<std::string>(valeurLue("AXSubrole", r, l).contenu);
    for (const Attribut& a : attributs())
        if (attributListe(a, offertes, aSousRole, r.chemin == RACINE)) sortie.push_back(std::string(a.nom));
    return kAXErrorSuccess;
}

// An application's "AXEnhancedUserInterface" is the session's accessibility switch, read and
// switched on through the live application. It is switched off through any element, gone or
// not: what tarmilo switched on for an application that has ended is still to switch off.
Valeur Contexte::valeurInterfaceEnrichie() {
    bool active = false;
    const AXError c = bus.lireAccessibilite(annuaire.delaiGlobal(), active);
    return c == kAXErrorSuccess ? Valeur(active) : erreur(c);
}

AXError Contexte::ecrire(const ElementAtspi& e, const std::string& nom, const Valeur& v) {
    oublierSiReconnecte();
    if (nom != "AXEnhancedUserInterface") return kAXErrorAttributeUnsupported;
    const bool* active = v.si<bool>();
    if (!active) return kAXErrorIllegalArgument;
    if (*active && e.genre != Genre::Systeme) {
        Ref r;
        if (AXError c = resoudre(e, r); c != kAXErrorSuccess) return c;
    }
    return bus.fixerAccessibilite(*active, annuaire.delaiGlobal());
}

}  // namespace tarmilo::linux_
