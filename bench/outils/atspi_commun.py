"""What the pyatspi benchmarks share: an application found by its pid, its web documents and
their addresses, walked as tarmilo's full pass walks a tree; the accessibility bus itself."""
import os
import time

import pyatspi
from gi.repository import Gio

DOCUMENTS = {pyatspi.ROLE_DOCUMENT_WEB, pyatspi.ROLE_DOCUMENT_FRAME}
# Read but not entered: web areas, menu bars and menus.
NON_ENTRES = DOCUMENTS | {pyatspi.ROLE_MENU_BAR, pyatspi.ROLE_MENU}
NIVEAUX_MAX = 40


def application(pid):
    for app in pyatspi.Registry.getDesktop(0):
        if app is not None and app.get_process_id() == pid:
            return app
    return None


def adresse(document):
    """The address of a document (its Document interface), in the attribute its engine names it by."""
    attributs = dict(a.split(":", 1) for a in document.getAttributes())
    return attributs.get("URI") or attributs.get("DocURL")


def trouver_documents(app, urls):
    """The web documents at `urls` under `app`, searched in one walk as the full pass walks: a
    dictionary from address to document, holding those found."""
    trouves, pile = {}, [(app, 0)]
    while pile and len(trouves) < len(urls):
        element, niveau = pile.pop()
        role = element.getRole()
        if role in DOCUMENTS:
            url = adresse(element.queryDocument())
            if url in urls:
                trouves.setdefault(url, element)
            continue
        if role not in NON_ENTRES and niveau < NIVEAUX_MAX:
            pile.extend((enfant, niveau + 1) for enfant in element if enfant is not None)
    return trouves


def attendre_documents(pid, urls, secondes=90):
    """The web documents at `urls`, in their order, in the application of `pid`, once it and all
    of them are on the bus, or None after `secondes`."""
    fin = time.monotonic() + secondes
    while time.monotonic() < fin:
        try:
            app = application(pid)
            trouves = trouver_documents(app, set(urls)) if app else {}
            if len(trouves) == len(set(urls)):
                return [trouves[url] for url in urls]
        except Exception:  # an element that went away while the pages load
            pass
        time.sleep(0.5)
    return None


def attendre_document(pid, url, secondes=90):
    """The web document at `url` in the application of `pid`, once both are on the bus, or None
    after `secondes`."""
    documents = attendre_documents(pid, [url], secondes)
    return documents and documents[0]


def bus_accessibilite():
    """A connection of its own to the accessibility bus (the one at AT_SPI_BUS_ADDRESS)."""
    return Gio.DBusConnection.new_for_address_sync(
        os.environ["AT_SPI_BUS_ADDRESS"],
        Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION, None, None)


def appeler_bus(bus, methode, arguments=None):
    """The reply of the bus daemon's METHODE, unpacked."""
    return bus.call_sync("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", methode,
                         arguments, None, Gio.DBusCallFlags.NONE, -1, None).unpack()
