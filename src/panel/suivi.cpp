#include "panel/suivi.h"

#include <string>

#include "access/plateforme.h"
#include "frame/etat.h"
#include "output/ligne.h"
#include "panel/cadres.h"
#include "panel/fenetre_panneau.h"
#include "panel/occultation.h"
#include "zones/pilote.h"

namespace tarmilo {
namespace {

using Cas = LectureCadre::Cas;

void signalerAbsent() { emettrePanneau(false, std::nullopt, std::nullopt, std::nullopt); }

// The bar's frame; when the bar is gone, the bar a pass finds at once (unless one already ran in
// this tick). None when there is no bar to report.
std::optional<LectureCadre> lireBarre(const Element& application, bool passeFaite) {
    LectureCadre r = lireCadre(etat.barrePanneau);
    if (r.cas != Cas::morte) return r;
    etat.barrePanneau.reset();
    etat.fenetrePanneau.reset();
    if (passeFaite) return std::nullopt;
    lancerPasse(application);
    if (!etat.barrePanneau) return std::nullopt;
    r = lireCadre(etat.barrePanneau);
    if (r.cas == Cas::morte) return std::nullopt;
    return r;
}

// The window's frame; a window gone is looked for again from the bar, a frame not obtained is
// the last one reported.
std::optional<Rect> lireFenetre() {
    if (!etat.fenetrePanneau) return std::nullopt;
    LectureCadre w = lireCadre(etat.fenetrePanneau);
    if (w.cas == Cas::cadre) return w.rect;
    if (w.cas == Cas::echec) return etat.cadresConnus.second;
    etat.fenetrePanneau = fenetreDe(etat.barrePanneau);
    if (!etat.fenetrePanneau) return std::nullopt;
    w = lireCadre(etat.fenetrePanneau);
    return w.cas == Cas::cadre ? std::optional<Rect>(w.rect) : std::nullopt;
}

std::string enTexte(bool b) { return b ? "true" : "false"; }

}  // namespace

void suivreLePanneau(const Element& application, int32_t pid, bool passeFaite) {
    if (!etat.barrePanneau) return signalerAbsent();
    std::optional<LectureCadre> r = lireBarre(application, passeFaite);
    if (!r) return signalerAbsent();
    if (r->cas == Cas::echec) return;
    const Rect barre = r->rect;
    const std::optional<Rect> fenetre = lireFenetre();
    etat.cadresConnus = {barre, fenetre};
    if (std::optional<int32_t> devant = pidAuPremierPlan())
        etat.premierPlanConnu = *devant == pid || reglages.pidApp == *devant;
    if (std::optional<bool> occulte = barreOcculte(barre, pid)) etat.occulteConnu = *occulte;
    emettrePanneau(true, barre, fenetre, pid);
}

std::optional<int32_t> pidAuPremierPlan() {
    ValeurOpt v;
    if (plateforme().copierValeur(etat.systemWide, "AXFocusedApplication", v) != kAXErrorSuccess || !v)
        return std::nullopt;
    const Element* application = v->si<Element>();
    int32_t pid = 0;
    if (!application || !*application || plateforme().pidDeElement(*application, pid) != kAXErrorSuccess)
        return std::nullopt;
    return pid;
}

void emettrePanneau(bool present, const std::optional<Rect>& barre, const std::optional<Rect>& fenetre,
                    std::optional<int32_t> pid) {
    const bool premierPlan = present && etat.premierPlanConnu;
    const bool occulte = present && etat.occulteConnu;
    const std::optional<Rect> b = present ? barre : std::nullopt;
    const std::optional<Rect> f = present ? fenetre : std::nullopt;
    const std::string signature = enTexte(present) + "|" + enTexte(premierPlan) + "|" + enTexte(occulte) + "|" +
                                  signatureRect(b) + "|" + signatureRect(f) + "|" + (pid ? std::to_string(*pid) : "-");
    if (etat.signaturePanneau == signature) return;
    etat.signaturePanneau = signature;
    ecrireLigne({{"type", "panneau"},
                 {"present", present},
                 {"premierPlan", premierPlan},
                 {"occulte", occulte},
                 {"barre", rectJSON(b)},
                 {"fenetre", rectJSON(f)},
                 {"pid", pid ? Json(*pid) : Json(nullptr)}});
}

void panneauAbsent() {
    etat.barrePanneau.reset();
    etat.fenetrePanneau.reset();
    signalerAbsent();
}

}  // namespace tarmilo
