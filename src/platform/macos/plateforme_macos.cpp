// The native backend of the tarmilo binary on macOS: the accessibility operations over
// AXUIElement, the announcements over AXObserver and the run loop (annonces_macos.cpp), the rest
// over libproc, CFBundle, POSIX and CoreGraphics (systeme_macos.cpp).
// Every reference a Create or Copy call hands over is held by a RefCF, so that it is released
// once on every path.
#include <signal.h>

#include <cerrno>
#include <chrono>

#include "platform/macos/annonces_macos.h"
#include "platform/macos/conversions_cf.h"
#include "platform/macos/systeme_macos.h"

namespace tarmilo::macos {
namespace {

// Runs `requete` on the native reference of `element`; an element of another backend, or none,
// is an illegal argument, as a null AXUIElementRef is to the interface.
template <typename F>
AXError surElement(const Element& element, F&& requete) {
    AXUIElementRef ref = referenceAX(element);
    return ref ? static_cast<AXError>(requete(ref)) : kAXErrorIllegalArgument;
}

// Runs `requete` with `nom` as a CFString.
template <typename F>
AXError avecNom(const std::string& nom, F&& requete) {
    RefCF<CFStringRef> attribut = chaineCF(nom);
    return attribut ? static_cast<AXError>(requete(attribut.get())) : kAXErrorIllegalArgument;
}

Element adopter(AXUIElementRef cree) {
    RefCF<AXUIElementRef> ref(cree);
    return elementDeAX(ref.get());
}

class PlateformeMacOS final : public Plateforme {
public:
    bool processusDeConfiance() override { return AXIsProcessTrusted(); }
    Element creerElementSysteme() override { return adopter(AXUIElementCreateSystemWide()); }
    Element creerElementApplication(int32_t pid) override { return adopter(AXUIElementCreateApplication(pid)); }

    AXError fixerDelaiMessages(const Element& element, float secondes) override {
        return surElement(element,
                          [&](AXUIElementRef ref) -> AXError { return AXUIElementSetMessagingTimeout(ref, secondes); });
    }

    AXError copierValeursMultiples(const Element& element, const std::vector<std::string>& noms,
                                   ValeurOpt& sortie) override {
        sortie.reset();
        return surElement(element, [&](AXUIElementRef ref) -> AXError {
            RefCF<CFArrayRef> attributs = tableauDeChaines(noms);
            if (!attributs) return kAXErrorIllegalArgument;
            RefCF<CFArrayRef> valeurs;
            const ::AXError code = AXUIElementCopyMultipleAttributeValues(ref, attributs.get(), 0, valeurs.sortie());
            if (code == kAXErrorSuccess) sortie = valeursDuLot(valeurs.get());
            return code;
        });
    }

    AXError copierValeur(const Element& element, const std::string& nom, ValeurOpt& sortie) override {
        sortie.reset();
        return surElement(element, [&](AXUIElementRef ref) -> AXError {
            return avecNom(nom, [&](CFStringRef attribut) -> AXError {
                RefCF<CFTypeRef> valeur;
                const ::AXError code = AXUIElementCopyAttributeValue(ref, attribut, valeur.sortie());
                if (code == kAXErrorSuccess) sortie = valeurDeCF(valeur.get());
                return code;
            });
        });
    }

    AXError copierNomsAttributs(const Element& element, ValeurOpt& sortie) override {
        sortie.reset();
        return surElement(element, [&](AXUIElementRef ref) -> AXError {
            RefCF<CFArrayRef> noms;
            const ::AXError code = AXUIElementCopyAttributeNames(ref, noms.sortie());
            if (code == kAXErrorSuccess) sortie = valeurDeCF(noms.get());
            return code;
        });
    }

    AXError ecrireValeur(const Element& element, const std::string& nom, const Valeur& valeur) override {
        return surElement(element, [&](AXUIElementRef ref) -> AXError {
            return avecNom(nom, [&](CFStringRef attribut) -> AXError {
                RefCF<CFTypeRef> cf = cfDeValeur(valeur);
                return cf ? AXUIElementSetAttributeValue(ref, attribut, cf.get()) : kAXErrorIllegalArgument;
            });
        });
    }

    AXError copierElementALaPosition(const Element& systeme, float x, float y, Element& sortie) override {
        sortie.reset();
        return surElement(systeme, [&](AXUIElementRef ref) -> AXError {
            RefCF<AXUIElementRef> trouve;
            const ::AXError code = AXUIElementCopyElementAtPosition(ref, x, y, trouve.sortie());
            if (code == kAXErrorSuccess) sortie = elementDeAX(trouve.get());
            return code;
        });
    }

    AXError pidDeElement(const Element& element, int32_t& pid) override {
        return surElement(element, [&](AXUIElementRef ref) -> AXError {
            pid_t lu = 0;
            const ::AXError code = AXUIElementGetPid(ref, &lu);
            if (code == kAXErrorSuccess) pid = lu;
            return code;
        });
    }

    bool ecouterAnnonces(const Ecoute& ecoute) override { return annonces_.ecouter(ecoute); }
    Annonce attendreAnnonce(double echeance) override { return annonces_.attendre(echeance); }

    std::vector<int32_t> listerPids() override { return listerPidsProc(); }
    std::optional<std::string> cheminExecutable(int32_t pid) override { return cheminExecutableProc(pid); }
    std::optional<std::string> identifiantDeBundle(const std::string& c) override { return identifiantDeBundleCF(c); }
    std::optional<std::string> executableDeBundle(const std::string& c) override { return executableDeBundleCF(c); }
    std::string resoudreLiens(const std::string& c) override { return resoudreLiensReels(c); }
    int signalNul(int32_t pid) override { return ::kill(pid, 0) == 0 ? 0 : errno; }

    ListeFenetres copierListeFenetres() override { return listeFenetresCG(); }

    double maintenant() override {
        using namespace std::chrono;
        return duration<double>(system_clock::now().time_since_epoch()).count();
    }
    double monotone() override { return annonces_.monotone(); }

private:
    EcouteAnnonces annonces_;
};

}  // namespace
}  // namespace tarmilo::macos

namespace tarmilo {

std::unique_ptr<Plateforme> creerPlateformeNative() { return std::make_unique<macos::PlateformeMacOS>(); }

}  // namespace tarmilo
