/* A GTK 3 application with many WebKitGTK web views and nothing changing: one window whose panel
 * (an address bar followed by a "Capturer" button) stands above a grid of web views, one per
 * address given, each showing its page and left alone. It writes "pret" on standard output once
 * every page is loaded.
 *
 *   vues_webkit ADDRESS...
 */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <math.h>
#include <stdio.h>
#include <webkit2/webkit2.h>

static guint a_charger;

static void chargement(WebKitWebView* vue, WebKitLoadEvent evenement, gpointer donnees) {
    (void)vue;
    (void)donnees;
    if (evenement != WEBKIT_LOAD_FINISHED || a_charger == 0) return;
    if (--a_charger == 0) {
        printf("pret\n");
        fflush(stdout);
    }
}

/* SIGTERM, SIGINT and SIGHUP close the window normally, so that WebKit ends its own processes. */
static gboolean signal_recu(gpointer donnees) {
    (void)donnees;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

/* The panel: the address bar, then "Capturer". */
static GtkWidget* construire_panneau(const char* adresse) {
    GtkWidget* panneau = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(panneau), 6);
    GtkWidget* barre = gtk_entry_new();
    gtk_entry_set_text(GTK_ENTRY(barre), adresse);
    gtk_box_pack_start(GTK_BOX(panneau), barre, TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(panneau), gtk_button_new_with_label("Capturer"), FALSE, FALSE, 0);
    return panneau;
}

/* The web views in a grid of about as many columns as rows, each loading its address. */
static GtkWidget* construire_vues(int nombre, char** adresses) {
    GtkWidget* grille = gtk_grid_new();
    gtk_grid_set_row_homogeneous(GTK_GRID(grille), TRUE);
    gtk_grid_set_column_homogeneous(GTK_GRID(grille), TRUE);
    const int colonnes = (int)ceil(sqrt(nombre));
    for (int i = 0; i < nombre; i++) {
        GtkWidget* vue = webkit_web_view_new();
        gtk_widget_set_hexpand(vue, TRUE);
        gtk_widget_set_vexpand(vue, TRUE);
        g_signal_connect(vue, "load-changed", G_CALLBACK(chargement), NULL);
        webkit_web_view_load_uri(WEBKIT_WEB_VIEW(vue), adresses[i]);
        gtk_grid_attach(GTK_GRID(grille), vue, i % colonnes, i / colonnes, 1, 1);
    }
    return grille;
}

int main(int argc, char** argv) {
    /* WebKit run as root on a headless X server needs its sandbox and compositing off; the
     * views only show local pages. Set before WebKit starts its processes. */
    g_setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", FALSE);
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);
    if (!gtk_init_check(&argc, &argv)) {
        g_printerr("vues_webkit : affichage inaccessible\n");
        return 2;
    }
    if (argc < 2) {
        g_printerr("usage : vues_webkit ADRESSE...\n");
        return 2;
    }
    a_charger = (guint)(argc - 1);

    GtkWidget* fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(fenetre), "Vues tarmilo");
    gtk_window_set_default_size(GTK_WINDOW(fenetre), 1200, 900);
    g_signal_connect(fenetre, "destroy", G_CALLBACK(gtk_main_quit), NULL);
    GtkWidget* colonne = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(colonne), construire_panneau(argv[1]), FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(colonne), construire_vues(argc - 1, argv + 1), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(fenetre), colonne);
    g_unix_signal_add(SIGTERM, signal_recu, NULL);
    g_unix_signal_add(SIGINT, signal_recu, NULL);
    g_unix_signal_add(SIGHUP, signal_recu, NULL);

    gtk_widget_show_all(fenetre);
    gtk_main();
    return 0;
}
