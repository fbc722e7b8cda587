/* The demo application that tarmilo watches: a window with a panel (an address bar followed by
 * a "Capturer" button and a "≡ statut" button) above a web view. The web view moves through the
 * pages of the bundle's Resources folder by itself, so that its address and title change.
 * SIGUSR1 opens a small dialog of the application centred on the address bar, or closes it when
 * it is open. Each page shown is written on standard output, "page : ADDRESS — TITLE", once its
 * title is known and whenever the title changes.
 *
 *   tarmilo-demo [--periode-ms N] [--sans-navigation]
 */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <webkit2/webkit2.h>

#define PERIODE_PAR_DEFAUT_MS 3000

/* The pages shown in turn, in the bundle's Contents/Resources folder. */
static const char* const PAGES[] = {"accueil.html", "catalogue.html", "contact.html"};
#define NOMBRE_PAGES G_N_ELEMENTS(PAGES)

typedef struct {
    GtkWidget* fenetre;
    GtkEntry* barre;
    WebKitWebView* vue;
    gchar* adresses[NOMBRE_PAGES];
    guint page;
    guint periode_ms;
    guint minuteur;      /* 0 while the pages do not change by themselves */
    GtkWidget* dialogue; /* NULL while closed */
} Demo;

/* The bundle's Resources folder: the executable sits in Contents/MacOS. */
static gchar* dossier_ressources(void) {
    g_autoptr(GError) erreur = NULL;
    g_autofree gchar* executable = g_file_read_link("/proc/self/exe", &erreur);
    if (executable == NULL) {
        g_printerr("tarmilo-demo : chemin de l'exécutable illisible : %s\n", erreur->message);
        return NULL;
    }
    g_autofree gchar* macos = g_path_get_dirname(executable);
    g_autofree gchar* contents = g_path_get_dirname(macos);
    return g_build_filename(contents, "Resources", NULL);
}

/* Fills demo->adresses with the file addresses of the pages; FALSE when one is missing. */
static gboolean trouver_pages(Demo* demo) {
    g_autofree gchar* ressources = dossier_ressources();
    if (ressources == NULL) return FALSE;
    for (guint i = 0; i < NOMBRE_PAGES; i++) {
        g_autofree gchar* chemin = g_build_filename(ressources, PAGES[i], NULL);
        if (!g_file_test(chemin, G_FILE_TEST_IS_REGULAR)) {
            g_printerr("tarmilo-demo : page introuvable : %s\n", chemin);
            return FALSE;
        }
        demo->adresses[i] = g_filename_to_uri(chemin, NULL, NULL);
    }
    return TRUE;
}

static gboolean page_suivante(gpointer donnees) {
    Demo* demo = donnees;
    demo->page = (demo->page + 1) % NOMBRE_PAGES;
    webkit_web_view_load_uri(demo->vue, demo->adresses[demo->page]);
    return G_SOURCE_CONTINUE;
}

static void demarrer_navigation(Demo* demo) { demo->minuteur = g_timeout_add(demo->periode_ms, page_suivante, demo); }

static void arreter_navigation(Demo* demo) {
    g_source_remove(demo->minuteur);
    demo->minuteur = 0;
}

/* The address bar always shows the web view's current address. */
static void adresse_changee(WebKitWebView* vue, GParamSpec* propriete, gpointer donnees) {
    (void)propriete;
    Demo* demo = donnees;
    const gchar* adresse = webkit_web_view_get_uri(vue);
    gtk_entry_set_text(demo->barre, adresse != NULL ? adresse : "");
}

/* Tells what the web view shows: its address and its title, once the title is known. */
static void titre_change(WebKitWebView* vue, GParamSpec* propriete, gpointer donnees) {
    (void)propriete;
    (void)donnees;
    const gchar* adresse = webkit_web_view_get_uri(vue);
    const gchar* titre = webkit_web_view_get_title(vue);
    if (titre == NULL || titre[0] == '\0') return;
    printf("page : %s — %s\n", adresse != NULL ? adresse : "", titre);
    fflush(stdout);
}

/* Enter in the address bar loads what it holds. */
static void barre_validee(GtkEntry* barre, gpointer donnees) {
    Demo* demo = donnees;
    webkit_web_view_load_uri(demo->vue, gtk_entry_get_text(barre));
}

/* "Capturer" reports the address and title shown, on standard output. */
static void capturer(GtkButton* bouton, gpointer donnees) {
    (void)bouton;
    Demo* demo = donnees;
    const gchar* adresse = webkit_web_view_get_uri(demo->vue);
    const gchar* titre = webkit_web_view_get_title(demo->vue);
    printf("capture : %s — %s\n", adresse != NULL ? adresse : "", titre != NULL ? titre : "");
    fflush(stdout);
}

/* "≡ statut" pauses or resumes the page changes; its name stays the same. */
static void basculer_navigation(GtkButton* bouton, gpointer donnees) {
    (void)bouton;
    Demo* demo = donnees;
    if (demo->minuteur != 0)
        arreter_navigation(demo);
    else
        demarrer_navigation(demo);
}

/* SIGTERM, SIGINT and SIGHUP close the window normally, so that WebKit ends its own processes. */
static gboolean signal_recu(gpointer donnees) {
    (void)donnees;
    gtk_main_quit();
    return G_SOURCE_REMOVE;
}

#define LARGEUR_DIALOGUE 260
#define HAUTEUR_DIALOGUE 120

/* Opens the dialog with its centre on the centre of the address bar, or closes it. */
static gboolean basculer_dialogue(gpointer donnees) {
    Demo* demo = donnees;
    if (demo->dialogue != NULL) {
        gtk_widget_destroy(demo->dialogue);
        demo->dialogue = NULL;
        return G_SOURCE_CONTINUE;
    }
    gint x = 0, y = 0, ox = 0, oy = 0;
    GtkWidget* barre = GTK_WIDGET(demo->barre);
    gtk_widget_translate_coordinates(barre, demo->fenetre, 0, 0, &x, &y);
    gdk_window_get_origin(gtk_widget_get_window(demo->fenetre), &ox, &oy);
    const gint cx = ox + x + gtk_widget_get_allocated_width(barre) / 2;
    const gint cy = oy + y + gtk_widget_get_allocated_height(barre) / 2;

    demo->dialogue = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(demo->dialogue), "Dialogue de la démo");
    gtk_window_set_type_hint(GTK_WINDOW(demo->dialogue), GDK_WINDOW_TYPE_HINT_DIALOG);
    gtk_window_set_transient_for(GTK_WINDOW(demo->dialogue), GTK_WINDOW(demo->fenetre));
    gtk_window_set_decorated(GTK_WINDOW(demo->dialogue), FALSE);
    gtk_window_set_default_size(GTK_WINDOW(demo->dialogue), LARGEUR_DIALOGUE, HAUTEUR_DIALOGUE);
    gtk_window_move(GTK_WINDOW(demo->dialogue), cx - LARGEUR_DIALOGUE / 2, cy - HAUTEUR_DIALOGUE / 2);
    gtk_container_add(GTK_CONTAINER(demo->dialogue), gtk_label_new("Dialogue de la démo"));
    gtk_widget_show_all(demo->dialogue);
    return G_SOURCE_CONTINUE;
}

static void construire_fenetre(Demo* demo) {
    demo->fenetre = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_title(GTK_WINDOW(demo->fenetre), "Démo tarmilo");
    gtk_window_set_default_size(GTK_WINDOW(demo->fenetre), 1000, 700);
    g_signal_connect(demo->fenetre, "destroy", G_CALLBACK(gtk_main_quit), NULL);

    /* The panel: the address bar, then "Capturer", then the "≡" button, in this order. */
    GtkWidget* panneau = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 6);
    gtk_container_set_border_width(GTK_CONTAINER(panneau), 6);
    demo->barre = GTK_ENTRY(gtk_entry_new());
    g_signal_connect(demo->barre, "activate", G_CALLBACK(barre_validee), demo);
    GtkWidget* capture = gtk_button_new_with_label("Capturer");
    g_signal_connect(capture, "clicked", G_CALLBACK(capturer), demo);
    GtkWidget* statut = gtk_button_new_with_label("≡ statut");
    g_signal_connect(statut, "clicked", G_CALLBACK(basculer_navigation), demo);
    gtk_box_pack_start(GTK_BOX(panneau), GTK_WIDGET(demo->barre), TRUE, TRUE, 0);
    gtk_box_pack_start(GTK_BOX(panneau), capture, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(panneau), statut, FALSE, FALSE, 0);

    demo->vue = WEBKIT_WEB_VIEW(webkit_web_view_new());
    g_signal_connect(demo->vue, "notify::uri", G_CALLBACK(adresse_changee), demo);
    g_signal_connect(demo->vue, "notify::title", G_CALLBACK(titre_change), NULL);

    GtkWidget* colonne = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
    gtk_box_pack_start(GTK_BOX(colonne), panneau, FALSE, FALSE, 0);
    gtk_box_pack_start(GTK_BOX(colonne), GTK_WIDGET(demo->vue), TRUE, TRUE, 0);
    gtk_container_add(GTK_CONTAINER(demo->fenetre), colonne);
}

int main(int argc, char** argv) {
    /* WebKit run as root on a headless X server needs its sandbox and compositing off; the
     * demo only shows its own local pages. Set before WebKit starts its processes. */
    g_setenv("WEBKIT_DISABLE_SANDBOX_THIS_IS_DANGEROUS", "1", FALSE);
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", FALSE);

    gint periode_ms = PERIODE_PAR_DEFAUT_MS;
    gboolean sans_navigation = FALSE;
    GOptionEntry options[] = {
        {"periode-ms", 0, 0, G_OPTION_ARG_INT, &periode_ms, "Milliseconds between two page changes (default 3000)",
         "N"},
        {"sans-navigation", 0, 0, G_OPTION_ARG_NONE, &sans_navigation, "Stay on the first page", NULL},
        {NULL, 0, 0, 0, NULL, NULL, NULL},
    };
    g_autoptr(GError) erreur = NULL;
    if (!gtk_init_with_args(&argc, &argv, NULL, options, NULL, &erreur)) {
        g_printerr("tarmilo-demo : %s\n", erreur != NULL ? erreur->message : "affichage inaccessible");
        return 2;
    }
    if (periode_ms <= 0) {
        g_printerr("tarmilo-demo : --periode-ms attend un nombre de millisecondes positif\n");
        return 2;
    }

    Demo demo = {.periode_ms = (guint)periode_ms};
    if (!trouver_pages(&demo)) return 1;
    construire_fenetre(&demo);
    g_unix_signal_add(SIGTERM, signal_recu, NULL);
    g_unix_signal_add(SIGINT, signal_recu, NULL);
    g_unix_signal_add(SIGHUP, signal_recu, NULL);
    g_unix_signal_add(SIGUSR1, basculer_dialogue, &demo);

    webkit_web_view_load_uri(demo.vue, demo.adresses[0]);
    if (!sans_navigation) demarrer_navigation(&demo);
    gtk_widget_show_all(demo.fenetre);
    gtk_main();

    for (guint i = 0; i < NOMBRE_PAGES; i++) g_free(demo.adresses[i]);
    return 0;
}
