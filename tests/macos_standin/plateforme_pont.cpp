#include "plateforme_pont.h"

#include "platform/macos/plateforme_macos.h"
#include "standin.h"

namespace tarmilo::standin {
namespace {

// An element of the backend with the simulated element it stands for. Two of them are the
// same element when the backend says so (CFEqual); one and a simulated element when the
// simulated desktop says so.
class ElementPont final : public ElementPlateforme, public RepresentantSimule {
public:
    ElementPont(Element mac, Element simule) : mac_(std::move(mac)), simule_(std::move(simule)) {}
    bool egal(const ElementPlateforme& autre) const override {
        if (const auto* pont = dynamic_cast<const ElementPont*>(&autre)) return memeElement(mac_, pont->mac_);
        return simule_->egal(autre);
    }
    const Element& elementSimule() const override { return simule_; }
    const Element& mac() const { return mac_; }

private:
    Element mac_;
    Element simule_;
};

Element versMac(const Element& e) {
    if (!e) return e;
    if (const auto* pont = dynamic_cast<const ElementPont*>(e.get())) return pont->mac();
    AXUIElementRef ref = creerElementAX(e);
    Element mac = macos::elementDeAX(ref);
    CFRelease(ref);
    return mac;
}

// The simulated element an element of the tests stands for.
Element versSimule(const Element& e) {
    const auto* pont = dynamic_cast<const ElementPont*>(e.get());
    return pont ? pont->elementSimule() : e;
}

Element versTest(const Element& mac) {
    if (!mac) return mac;
    return std::make_shared<const ElementPont>(mac, elementSimule(macos::referenceAX(mac)));
}

// `v` with every element in it, arrays included, passed through `f`.
template <typename F>
Valeur convertir(const Valeur& v, F f) {
    if (const Element* e = v.si<Element>()) return f(*e);
    const Tableau* t = v.tableau();
    if (!t) return v;
    Tableau copie;
    copie.reserve(t->size());
    for (const Valeur& membre : *t) copie.push_back(convertir(membre, f));
    return copie;
}

void versTest(ValeurOpt& sortie) {
    if (sortie) sortie = convertir(*sortie, [](const Element& e) { return versTest(e); });
}

class PlateformePont final : public Plateforme {
public:
    PlateformePont(std::unique_ptr<Plateforme> macos, BureauSimule& bureau) : mac_(std::move(macos)), bureau_(bureau) {}

    bool processusDeConfiance() override { return mac_->processusDeConfiance(); }
    Element creerElementSysteme() override { return versTest(mac_->creerElementSysteme()); }
    Element creerElementApplication(int32_t pid) override { return versTest(mac_->creerElementApplication(pid)); }
    AXError fixerDelaiMessages(const Element& e, float secondes) override {
        return mac_->fixerDelaiMessages(versMac(e), secondes);
    }
    AXError copierValeursMultiples(const Element& e, const std::vector<std::string>& noms, ValeurOpt& sortie) override {
        const AXError code = mac_->copierValeursMultiples(versMac(e), noms, sortie);
        versTest(sortie);
        return code;
    }
    AXError copierValeur(const Element& e, const std::string& nom, ValeurOpt& sortie) override {
        const AXError code = mac_->copierValeur(versMac(e), nom, sortie);
        versTest(sortie);
        return code;
    }
    AXError copierNomsAttributs(const Element& e, ValeurOpt& sortie) override {
        const AXError code = mac_->copierNomsAttributs(versMac(e), sortie);
        versTest(sortie);
        return code;
    }
    AXError ecrireValeur(const Element& e, const std::string& nom, const Valeur& valeur) override {
        return mac_->ecrireValeur(versMac(e), nom, convertir(valeur, [](const Element& x) { return versMac(x); }));
    }
    AXError copierElementALaPosition(const Element& systeme, float x, float y, Element& sortie) override {
        const AXError code = mac_->copierElementALaPosition(versMac(systeme), x, y, sortie);
        sortie = versTest(sortie);
        return code;
    }
    AXError pidDeElement(const Element& e, int32_t& pid) override { return mac_->pidDeElement(versMac(e), pid); }

    // What the core asks to listen to is also told to the desktop, in simulated elements, where
    // the tests read it; what the backend registers is checked by test_annonces_macos.cpp.
    bool ecouterAnnonces(const Ecoute& e) override {
        Ecoute mac{versMac(e.application), {}, e.fenetres}, simulee{versSimule(e.application), {}, e.fenetres};
        for (const Element& x : e.elements) {
            mac.elements.push_back(versMac(x));
            simulee.elements.push_back(versSimule(x));
        }
        const bool simule = bureau_.ecouterAnnonces(simulee);
        return mac_->ecouterAnnonces(mac) && simule;
    }
    Annonce attendreAnnonce(double echeance) override { return mac_->attendreAnnonce(echeance); }

    std::vector<int32_t> listerPids() override { return mac_->listerPids(); }
    std::optional<std::string> cheminExecutable(int32_t pid) override { return mac_->cheminExecutable(pid); }
    std::optional<std::string> identifiantDeBundle(const std::string& c) override {
        return mac_->identifiantDeBundle(c);
    }
    std::optional<std::string> executableDeBundle(const std::string& c) override { return mac_->executableDeBundle(c); }
    std::string resoudreLiens(const std::string& c) override { return mac_->resoudreLiens(c); }
    int signalNul(int32_t pid) override { return mac_->signalNul(pid); }
    ListeFenetres copierListeFenetres() override { return mac_->copierListeFenetres(); }
    // The wall clock is no interface of the stand-in: the tests move the simulated desktop's. The
    // monotonic one is the desktop's too, which the backend's Mach clock never runs ahead of: a
    // deadline the backend waited for is reached on it.
    double maintenant() override { return bureau_.maintenant(); }
    double monotone() override { return bureau_.monotone(); }

private:
    std::unique_ptr<Plateforme> mac_;
    BureauSimule& bureau_;
};

}  // namespace

std::unique_ptr<Plateforme> creerPlateformePont(std::unique_ptr<Plateforme> macos, BureauSimule& bureau) {
    return std::make_unique<PlateformePont>(std::move(macos), bureau);
}

}  // namespace tarmilo::standin
