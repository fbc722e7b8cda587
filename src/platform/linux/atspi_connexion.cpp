#include "platform/linux/atspi_connexion.h"

#include <poll.h>

namespace tarmilo::linux_ {

void Abandonnees::noter(dbus_uint32_t serie, const std::string& destination, const std::string& chemin) {
    if (!appels_.emplace(serie, std::make_pair(destination, chemin)).second) return;
    ++dues_[destination];
    while (appels_.size() > ABANDONNEES_MAX) oublier(appels_.begin());
}

std::optional<std::pair<std::string, bool>> Abandonnees::repondue(dbus_uint32_t serie) {
    auto a = appels_.find(serie);
    if (a == appels_.end()) return std::nullopt;
    std::string chemin = std::move(a->second.second);
    return std::make_pair(std::move(chemin), oublier(a));
}

// Forgets call `a`; gives whether its destination owes no other.
bool Abandonnees::oublier(Appels::iterator a) {
    auto d = dues_.find(a->second.first);
    const bool aucune = --d->second == 0;
    if (aucune) dues_.erase(d);
    appels_.erase(a);
    return aucune;
}

std::unique_ptr<Connexion> Connexion::ouvrir(const std::string& adresse, double delai) {
    DBusError e;
    dbus_error_init(&e);
    DBusConnection* c = adresse.empty() ? nullptr : dbus_connection_open_private(adresse.c_str(), &e);
    dbus_error_free(&e);
    if (!c) return nullptr;
    dbus_connection_set_exit_on_disconnect(c, FALSE);
    std::unique_ptr<Connexion> connexion(new Connexion(c));
    std::vector<Appel> hello{appelAuBus("Hello", "")};
    hello[0].typeReponse = "(s)";
    Reponse r = std::move(connexion->appeler(hello, delai)[0]);
    if (r.code != kAXErrorSuccess) return nullptr;
    connexion->nom_ = r.corps.enfant(0).chaine();
    dbus_bus_set_unique_name(c, connexion->nom_.c_str());
    return connexion;
}

Connexion::~Connexion() {
    dbus_connection_close(c_);
    dbus_connection_unref(c_);
}

int Connexion::descripteur() const {
    int fd = -1;
    return dbus_connection_get_socket(c_, &fd) ? fd : -1;
}

std::vector<Reponse> Connexion::appeler(std::vector<Appel>& appels, double delai) {
    const gint64 echeance = g_get_monotonic_time() + static_cast<gint64>(delai * G_TIME_SPAN_SECOND);
    attendues_.clear();
    recues_.assign(appels.size(), std::nullopt);
    for (size_t i = 0; i < appels.size(); ++i)
        if (dbus_uint32_t serie = envoyer(appels[i]))
            attendues_.emplace(serie, std::make_pair(i, appels[i].typeReponse));
    lire(echeance);
    // Replies that come later belong to no batch: they tell when the application answers again.
    for (const auto& [serie, attendue] : attendues_)
        abandonnees_.noter(serie, appels[attendue.first].destination, appels[attendue.first].chemin);
    attendues_.clear();
    const AXError sansReponse = ouverte() ? kAXErrorCannotComplete : kAXErrorAPIDisabled;
    std::vector<Reponse> reponses;
    reponses.reserve(appels.size());
    for (std::optional<Reponse>& r : recues_) reponses.push_back(r ? std::move(*r) : Reponse{sansReponse, {}});
    return reponses;
}

std::vector<Connexion::Evenement> Connexion::evenements() {
    lireSansAttendre();
    return std::exchange(evenements_, {});
}

// Queues the call; its serial, or 0 when it could not be sent.
dbus_uint32_t Connexion::envoyer(Appel& appel) {
    DBusMessage* m = messageDe(appel);
    if (!m) return 0;
    dbus_uint32_t serie = 0;
    if (!dbus_connection_send(c_, m, &serie)) serie = 0;
    dbus_message_unref(m);
    return serie;
}

// Takes in the messages that arrive until every awaited reply came, the connection closed or
// `echeance` (monotonic clock, microseconds) passed.
void Connexion::lire(gint64 echeance) {
    prendre();
    while (!attendues_.empty()) {
        const gint64 restant = echeance - g_get_monotonic_time();
        if (restant <= 0 || !ouverte() || !dbus_connection_read_write(c_, static_cast<int>((restant + 999) / 1000)))
            return;
        prendre();
    }
}

// Takes in what has arrived, without waiting.
void Connexion::lireSansAttendre() {
    int fd = -1;
    dbus_connection_get_socket(c_, &fd);
    pollfd p{fd, POLLIN, 0};
    do {
        if (!dbus_connection_read_write(c_, 0)) return;
        prendre();
    } while (fd >= 0 && poll(&p, 1, 0) > 0 && (p.revents & POLLIN));
}

void Connexion::prendre() {
    while (DBusMessage* m = dbus_connection_pop_message(c_)) {
        recevoir(m);
        dbus_message_unref(m);
    }
}

// A signal is kept when it is an event of a followed tree; a reply goes to its place in the
// batch awaited; one to a call given up on is kept as an event of its element when it is the
// last its destination owed; any other is dropped.
void Connexion::recevoir(DBusMessage* m) {
    const int type = dbus_message_get_type(m);
    if (type == DBUS_MESSAGE_TYPE_SIGNAL) {
        std::optional<Sorte> sorte = sorteDe(m);
        if (sorte && dbus_message_get_sender(m) && dbus_message_get_path(m))
            evenements_.push_back({dbus_message_get_sender(m), dbus_message_get_path(m), *sorte});
        return;
    }
    if (type != DBUS_MESSAGE_TYPE_METHOD_RETURN && type != DBUS_MESSAGE_TYPE_ERROR) return;
    const dbus_uint32_t serie = dbus_message_get_reply_serial(m);
    if (auto abandonnee = abandonnees_.repondue(serie)) {
        if (abandonnee->second && dbus_message_get_sender(m))
            evenements_.push_back({dbus_message_get_sender(m), std::move(abandonnee->first), Sorte::reponse});
        return;
    }
    auto a = attendues_.find(serie);
    if (a == attendues_.end()) return;
    recues_[a->second.first] = reponseDe(m, a->second.second);
    attendues_.erase(a);
}

// --- The accessibility bus's calls ---------------------------------------------------------------

std::vector<Reponse> BusAccessibilite::appeler(std::vector<Appel> appels, double delai) {
    if (!connexion_ || !connexion_->ouverte()) {
        liberer(appels);
        return std::vector<Reponse>(appels.size(), Reponse{kAXErrorAPIDisabled, {}});
    }
    if (!appels.empty()) ++allersRetours_;
    return connexion_->appeler(appels, delai);
}

Reponse Bus::appelerUn(Appel appel, double delai) {
    std::vector<Appel> appels;
    appels.push_back(std::move(appel));
    return std::move(appeler(std::move(appels), delai)[0]);
}

}  // namespace tarmilo::linux_
