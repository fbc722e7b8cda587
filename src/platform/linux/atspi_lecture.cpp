// The attributes of an element and their reads: each attribute names the calls that answer it;
// a read is served from the mirror during a pass when it can be, else made live, each call
// needed once (atspi_appels.cpp); the answers are turned into values, references into elements.
#include <algorithm>
#include <cstring>

#include "platform/linux/atspi_contexte.h"
#include "platform/linux/atspi_roles.h"

namespace tarmilo::linux_ {
namespace {

struct Attribut {
    const char* nom;
    unsigned besoins;
    unsigned valeur = 0;  // of `besoins`, the call whose reply holds the value; 0 when it is the only one
    unsigned lu() const { return valeur ? valeur : besoins; }
};

// The attributes an element can have, in the order their names are listed.
// clang-format off
constexpr Attribut ATTRIBUTS[] = {
    {"AXRole", B_ROLE | B_ETATS, B_ROLE},
    {"AXSubrole", B_ROLE | B_ETATS, B_ROLE},
    {"AXTitle", B_PROPRIETES},
    {"AXDescription", B_PROPRIETES},
    {"AXValue", B_TEXTE},
    {"AXURL", B_DOCUMENT | B_ETATS, B_DOCUMENT},  // the states say whether the document is shown
    {"AXParent", B_PROPRIETES},
    {"AXChildren", B_ENFANTS | B_PROPRIETES, B_ENFANTS},  // the properties hold ChildCount
    {"AXPosition", B_ETENDUE},
    {"AXSize", B_ETENDUE},
    {"AXFocused", B_ETATS},
    {"AXEnabled", B_ETATS},
    {"AXWindows", B_APPLICATION},
    {"AXFocusedUIElement", B_APPLICATION},
    {"AXFrontmost", B_APPLICATION},
};
// clang-format on

const Attribut* attribut(const std::string& nom) {
    for (const Attribut& a : ATTRIBUTS)
        if (nom == a.nom) return &a;
    return nullptr;
}

// Whether an element lists attribute `a`, given the interfaces it offers, whether it has a
// subrole and whether it is an application's root.
bool attributListe(const Attribut& a, unsigned offertes, bool aSousRole, bool racine) {
    if (std::string_view(a.nom) == "AXSubrole") return aSousRole;
    if (a.besoins == B_APPLICATION) return racine;
    return !(a.besoins & PAR_INTERFACE) || (a.besoins & offertes);
}

Valeur valeurEtendue(const std::string& nom, const Arg& iiii) {
    const Etendue e = etendueDe(iiii);
    if (nom == "AXPosition") return Point{double(e.x), double(e.y)};
    return Taille{double(e.largeur), double(e.hauteur)};
}

// A document's address, in the document attribute the engine names it by.
Valeur valeurAdresse(const Arg& attributs) {
    for (const char* cle : {"URI", "DocURL"})
        if (const char* adresse = attributs.entree(cle).chaine()) return Url{adresse};
    return erreur(kAXErrorNoValue);
}

Valeur valeurEtat(const std::string& nom, const Arg& au) {
    Etats etats = etatsDe(au);
    if (nom == "AXFocused") return etats.a(ATSPI_STATE_FOCUSED);
    return etats.a(ATSPI_STATE_SENSITIVE) || etats.a(ATSPI_STATE_ENABLED);  // AXEnabled
}

}  // namespace

// --- The attribute table -----------------------------------------------------------------------

unsigned besoinsDe(const std::vector<std::string>& noms) {
    unsigned besoins = 0;
    for (const std::string& nom : noms)
        if (const Attribut* a = attribut(nom)) besoins |= a->besoins;
    return besoins;
}

bool attributConnu(const std::string& nom) { return attribut(nom) != nullptr; }

unsigned masqueInterfaces(const Arg& as) {
    unsigned masque = 0;
    as.pourChaque([&](const Arg& nom) {
        const std::string_view n = nom.chaine() ? nom.chaine() : "";
        if (n == "org.a11y.atspi.Component") masque |= B_ETENDUE;
        if (n == "org.a11y.atspi.Document") masque |= B_DOCUMENT;
        if (n == "org.a11y.atspi.Text") masque |= B_TEXTE;
        if (n == "org.a11y.atspi.Collection") masque |= OFFRE_COLLECTION;
    });
    return masque;
}

Appel appelGet(const Ref& r, const char* interface, const char* propriete) {
    return {r.bus, r.chemin, PROPRIETES, "Get", g_variant_new("(ss)", interface, propriete), "(v)"};
}

Appel appelPour(unsigned besoin, const Ref& r) {
    switch (besoin) {
        case B_ROLE: return {r.bus, r.chemin, ACCESSIBLE, "GetRole", nullptr, "(u)"};
        case B_ETATS: return {r.bus, r.chemin, ACCESSIBLE, "GetState", nullptr, "(au)"};
        case B_PROPRIETES: return {r.bus, r.chemin, PROPRIETES, "GetAll", g_variant_new("(s)", ACCESSIBLE), "(a{sv})"};
        case B_ENFANTS: return {r.bus, r.chemin, ACCESSIBLE, "GetChildren", nullptr, "(a(so))"};
        case B_ETENDUE:
            return {r.bus,
                    r.chemin,
                    "org.a11y.atspi.Component",
                    "GetExtents",
                    g_variant_new("(u)", ATSPI_COORD_TYPE_SCREEN),
                    "((iiii))"};
        case B_DOCUMENT: return {r.bus, r.chemin, "org.a11y.atspi.Document", "GetAttributes", nullptr, "(a{ss})"};
        case B_TEXTE: return {r.bus, r.chemin, "org.a11y.atspi.Text", "GetText", g_variant_new("(ii)", 0, -1), "(s)"};
        case B_NOMBRE: return appelGet(r, ACCESSIBLE, "ChildCount");
        default: return {r.bus, r.chemin, ACCESSIBLE, "GetInterfaces", nullptr, "(as)"};
    }
}

// --- Values in replies ---------------------------------------------------------------------------

Etats etatsDe(const Arg& au) {
    Etats e;
    size_t i = 0;
    au.pourChaque([&](const Arg& mot) {
        if (i < 2) e.mots[i] = mot.u32().value_or(0);
        ++i;
    });
    return e;
}

Etendue etendueDe(const Arg& iiii) {
    return {iiii.membre(0).i32().value_or(0), iiii.membre(1).i32().value_or(0), iiii.membre(2).i32().value_or(0),
            iiii.membre(3).i32().value_or(0)};
}

std::string chaineDe(const Arg& v) {
    const char* texte = v.type() == DBUS_TYPE_STRING ? v.chaine() : nullptr;
    return texte ? texte : "";
}

std::string nomDe(const Arg& v) {
    const char* texte = v.type() == DBUS_TYPE_STRING ? v.chaine() : nullptr;
    if (!texte) return "";
    size_t n = strnlen(texte, NOM_MAX + 1);
    if (n > NOM_MAX)
        for (n = NOM_MAX; n > 0 && (static_cast<unsigned char>(texte[n]) & 0xc0) == 0x80;) --n;
    return std::string(texte, n);
}

int32_t nombreEnfants(const Arg& v) { return v.i32().value_or(-1); }

AXError codeGlobal(const std::vector<AXError>& codes) {
    for (AXError c : {kAXErrorAPIDisabled, kAXErrorInvalidUIElement, kAXErrorCannotComplete})
        if (std::find(codes.begin(), codes.end(), c) != codes.end()) return c;
    return kAXErrorSuccess;
}

Valeur valeurDeRole(const std::string& nom, uint32_t role, const Etats& etats) {
    RoleAX ax = roleAX(role, etats.a(ATSPI_STATE_SINGLE_LINE));
    const char* texte = nom == "AXRole" ? ax.role : ax.sousRole;
    return texte ? Valeur(std::string(texte)) : erreur(kAXErrorNoValue);
}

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
    if (std::optional<AXError> code = lireMiroir(r, noms, sortie)) return *code;
    // An element whose end was announced is gone, whatever its bridge still answers.
    const AXError code = miroir.estDefunt(r) ? kAXErrorInvalidUIElement : lireVivant(r, noms, sortie);
    // An element gone is forgotten, its interfaces too (a web page's elements are new at every
    // load: kept, they would pile up), and its parent read again at the next pass.
    if (code == kAXErrorInvalidUIElement) {
        miroir.oublierNoeud(r);
        appels.oublierInterfaces(cle(r));
    }
    return code;
}

// Reads `noms` of `r` from the mirror: none when it cannot answer them all, else the code of
// the whole read.
std::optional<AXError> Contexte::lireMiroir(const Ref& r, const std::vector<std::string>& noms, Tableau& sortie) {
    if (!std::all_of(noms.begin(), noms.end(), [this](const std::string& nom) { return miroir.sert(nom); }))
        return std::nullopt;
    const Noeud* n = miroir.noeudDeLaPasse(r);
    if (!n) return std::nullopt;
    if (n->echec) return n->echec;
    for (const std::string& nom : noms) {
        if (nom == "AXRole" || nom == "AXSubrole") {
            sortie.push_back(n->codeRole ? erreur(n->codeRole) : valeurDeRole(nom, n->role, n->etats));
        } else if (nom == "AXChildren") {
            sortie.push_back(n->codeEnfants ? erreur(n->codeEnfants) : tableauElements(miroir.enfantsMontres(r, *n)));
        } else if (!gardeParLeMiroir(nom)) {
            sortie.push_back(valeurLue(nom, r, n->frais));
        } else if (n->codeProprietes) {
            sortie.push_back(erreur(n->codeProprietes));
        } else {
            sortie.push_back(nom == "AXTitle" ? n->nom : n->description);
        }
    }
    return kAXErrorSuccess;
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

// Whether what a read tells of its element's states lets it be there: an element whose bridge
// still answers after it ended (the defunct state) is gone, and so is a document that is not
// shown (a background tab Firefox keeps, as a hidden view is not on a Mac).
bool present(const Lecture& l) {
    const Reponse& etats = l.de(B_ETATS);
    if (etats.code != kAXErrorSuccess) return true;
    const Etats e = etatsDe(etats.corps.enfant(0));
    return !e.a(ATSPI_STATE_DEFUNCT) && (l.de(B_DOCUMENT).code != kAXErrorSuccess || e.a(ATSPI_STATE_SHOWING));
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
    for (const Attribut& a : ATTRIBUTS)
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
