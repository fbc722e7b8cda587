// Requests to the X server through `demanderX`, answered by a stand-in server at the other end
// of a socket pair: the test writes the bytes of the X protocol's connection setup, replies and
// errors, and reads the requests the client sent.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "platform/linux/x11_requetes.h"

namespace tarmilo::linux_ {
namespace {

using Octets = std::vector<uint8_t>;

constexpr size_t TAILLE_DEMANDE_CONNEXION = 12;  // byte order, version, no authorization
constexpr size_t TAILLE_GET_INPUT_FOCUS = 4;

template <class T>
void poser(Octets& o, size_t position, T valeur) {
    std::memcpy(o.data() + position, &valeur, sizeof valeur);  // the client's byte order: the host's
}

// The connection accepted: protocol 11.0, no vendor, no pixmap format, no screen.
Octets acceptation() {
    Octets o(8 + 32, 0);
    o[0] = 1;  // success
    poser<uint16_t>(o, 2, 11);
    poser<uint16_t>(o, 6, 8);          // 32 bytes follow
    poser<uint32_t>(o, 16, 0x1fffff);  // resource-id-mask
    poser<uint16_t>(o, 26, 0xffff);    // maximum-request-length
    o[34] = 8;                         // min-keycode
    o[35] = 255;                       // max-keycode
    return o;
}

// A GetInputFocus reply to request `sequence`, the focus on `fenetre`.
Octets focus(uint16_t sequence, uint32_t fenetre) {
    Octets r(32, 0);
    r[0] = 1;  // reply
    poser(r, 2, sequence);
    poser(r, 8, fenetre);
    return r;
}

// An error for request `sequence`.
Octets erreur(uint16_t sequence) {
    Octets e(32, 0);
    e[1] = 8;  // Match
    poser(e, 2, sequence);
    e[10] = 43;  // major opcode: GetInputFocus
    return e;
}

// A client connected with xcb to the stand-in server, whose socket the test keeps. The
// replies are written once the requests are made, before the client reads them: the client
// never waits on the server.
class ServeurX : public ::testing::Test {
protected:
    void SetUp() override {
        int fds[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        serveur_ = fds[0];
        // xcb writes its connection request, then waits for the answer: the server answers on
        // a thread of its own once it has read the request.
        std::thread accepter([this] {
            if (lire(TAILLE_DEMANDE_CONNEXION, 5000) == TAILLE_DEMANDE_CONNEXION) ecrire(acceptation());
        });
        c_ = xcb_connect_to_fd(fds[1], nullptr);
        accepter.join();
        ASSERT_EQ(xcb_connection_has_error(c_), 0);
    }
    void TearDown() override {
        if (c_) xcb_disconnect(c_);
        if (serveur_ >= 0) close(serveur_);
    }

    void ecrire(const Octets& octets) {
        ASSERT_EQ(write(serveur_, octets.data(), octets.size()), static_cast<ssize_t>(octets.size()));
    }
    // Reads up to `octets` bytes of what the client sent, waiting at most `attenteMs` for each
    // part; how many came.
    size_t lire(size_t octets, int attenteMs = 0) {
        Octets tampon(octets);
        size_t lus = 0;
        pollfd p{serveur_, POLLIN, 0};
        while (lus < octets && poll(&p, 1, attenteMs) > 0) {
            const ssize_t n = read(serveur_, tampon.data() + lus, octets - lus);
            if (n <= 0) break;
            lus += static_cast<size_t>(n);
        }
        return lus;
    }
    DemandeX<xcb_get_input_focus_reply_t> demanderFocus() {
        return demanderX(c_, xcb_get_input_focus, xcb_get_input_focus_reply);
    }

    int serveur_ = -1;
    xcb_connection_t* c_ = nullptr;
};

TEST_F(ServeurX, ReponseTypee) {
    auto demande = demanderFocus();
    ecrire(focus(1, 0x1234));
    auto r = demande.reponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->focus, 0x1234u);
}

// Requests asked together leave together: reading the first reply sends every request made.
TEST_F(ServeurX, DemandesEnvoyeesEnsemble) {
    auto premiere = demanderFocus();
    auto seconde = demanderFocus();
    EXPECT_EQ(lire(2 * TAILLE_GET_INPUT_FOCUS), 0u);  // nothing sent before a reply is asked for
    ecrire(focus(1, 7));
    ecrire(focus(2, 8));
    auto r1 = premiere.reponse();
    ASSERT_TRUE(r1);
    EXPECT_EQ(r1->focus, 7u);
    EXPECT_EQ(lire(2 * TAILLE_GET_INPUT_FOCUS + 1), 2 * TAILLE_GET_INPUT_FOCUS);
    auto r2 = seconde.reponse();
    ASSERT_TRUE(r2);
    EXPECT_EQ(r2->focus, 8u);
}

// An error answers null, and the connection goes on.
TEST_F(ServeurX, ErreurPuisReponse) {
    auto enErreur = demanderFocus();
    auto suivante = demanderFocus();
    ecrire(erreur(1));
    ecrire(focus(2, 9));
    EXPECT_FALSE(enErreur.reponse());
    EXPECT_FALSE(xcb_connection_has_error(c_));
    auto r = suivante.reponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->focus, 9u);
}

// A reply that does not come within the bound answers null; when it comes later it is dropped,
// and the next request gets its own.
TEST_F(ServeurX, SansReponseDansLeDelai) {
    EXPECT_FALSE(demanderFocus().reponse());
    auto suivante = demanderFocus();
    ecrire(focus(1, 10));
    ecrire(focus(2, 11));
    auto r = suivante.reponse();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->focus, 11u);
}

TEST_F(ServeurX, ServeurParti) {
    auto demande = demanderFocus();
    close(serveur_);
    serveur_ = -1;
    EXPECT_FALSE(demande.reponse());
    EXPECT_TRUE(xcb_connection_has_error(c_));
}

}  // namespace
}  // namespace tarmilo::linux_
