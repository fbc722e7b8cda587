/* The demo application that tarmilo watches, on macOS: the AppKit and WebKit twin of demo.c. A
 * window with a panel (an address bar followed by a "Capturer" button and a "≡ statut" button)
 * above a web view. The web view moves through the pages of the bundle's Resources folder by
 * itself, so that its address and title change. SIGUSR1 opens a small window of the application
 * centred on the address bar, or closes it when it is open. Each page shown is written on standard
 * output, "page : ADDRESS — TITLE", once its title is known and whenever the title changes.
 *
 *   tarmilo-demo [--periode-ms N] [--sans-navigation]
 *
 * Started from its executable (Contents/MacOS/tarmilo-demo) it is still a regular application,
 * in the Dock and in front.
 */
#import <AppKit/AppKit.h>
#import <WebKit/WebKit.h>
#include <errno.h>
#include <limits.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#define PERIODE_PAR_DEFAUT_MS 3000
#define LARGEUR_DIALOGUE 260
#define HAUTEUR_DIALOGUE 120

/* The pages shown in turn, in the bundle's Contents/Resources folder. */
static NSString* const PAGES[] = {@"accueil.html", @"catalogue.html", @"contact.html"};
#define NOMBRE_PAGES (sizeof PAGES / sizeof PAGES[0])

/* Marks the observations of the web view among those that reach the demo. */
static int contexteVue;

typedef struct {
    int periodeMs;
    BOOL sansNavigation;
} Options;

/* A text for printf: an absent one is empty. */
static const char* texte(NSString* chaine) { return chaine != nil ? chaine.UTF8String : ""; }

/* The number of milliseconds of "--periode-ms": above 0 and an int, as demo.c takes it; 0 when it
 * is not one. */
static int lirePeriode(const char* valeur) {
    if (valeur == NULL) return 0;
    char* fin = NULL;
    errno = 0;
    const long nombre = strtol(valeur, &fin, 10);
    if (fin == valeur || *fin != '\0' || errno != 0 || nombre <= 0 || nombre > INT_MAX) return 0;
    return (int)nombre;
}

/* Reads "--periode-ms N" (or "--periode-ms=N") and "--sans-navigation", as demo.c does. Arguments
 * of one dash are AppKit's own ("-Key value", read as user defaults) and are left to it, as are
 * plain words. Returns 0, or the exit status after a message on standard error. */
static int lireOptions(int argc, const char* argv[], Options* options) {
    static const char periode[] = "--periode-ms";
    for (int i = 1; i < argc; i++) {
        const char* argument = argv[i];
        if (strcmp(argument, "--sans-navigation") == 0) {
            options->sansNavigation = YES;
        } else if (strncmp(argument, periode, sizeof periode - 1) == 0 &&
                   (argument[sizeof periode - 1] == '\0' || argument[sizeof periode - 1] == '=')) {
            /* argv[argc] is NULL: a missing value is a bad one. */
            options->periodeMs =
                lirePeriode(argument[sizeof periode - 1] == '=' ? argument + sizeof periode : argv[++i]);
            if (options->periodeMs == 0) {
                fprintf(stderr, "tarmilo-demo : --periode-ms attend un nombre de millisecondes positif\n");
                return 2;
            }
        } else if (strncmp(argument, "--", 2) == 0) {
            fprintf(stderr, "tarmilo-demo : Unknown option %s\n", argument);
            return 2;
        }
    }
    return 0;
}

/* The file addresses of the pages, in the bundle's Resources folder (the executable sits in
 * Contents/MacOS); nil, after a message, when one is missing. */
static NSArray<NSURL*>* trouverPages(void) {
    NSURL* ressources = NSBundle.mainBundle.resourceURL;
    NSMutableArray<NSURL*>* adresses = [NSMutableArray array];
    for (size_t i = 0; i < NOMBRE_PAGES; i++) {
        NSURL* adresse = [ressources URLByAppendingPathComponent:PAGES[i] isDirectory:NO];
        BOOL dossier = NO;
        if (adresse == nil || ![NSFileManager.defaultManager fileExistsAtPath:adresse.path isDirectory:&dossier] ||
            dossier) {
            fprintf(stderr, "tarmilo-demo : page introuvable : %s\n", texte(adresse != nil ? adresse.path : PAGES[i]));
            return nil;
        }
        [adresses addObject:adresse];
    }
    return adresses;
}

/* A menu bar holding the application's menu and its Quit item (⌘Q). */
static NSMenu* menuPrincipal(void) {
    NSMenu* application = [[NSMenu alloc] init];
    [application addItemWithTitle:@"Quitter Démo tarmilo" action:@selector(terminate:) keyEquivalent:@"q"];
    NSMenuItem* article = [[NSMenuItem alloc] init];
    article.submenu = application;
    NSMenu* barre = [[NSMenu alloc] init];
    [barre addItem:article];
    return barre;
}

@interface Demo : NSObject <NSApplicationDelegate>
- (instancetype)initAvecAdresses:(NSArray<NSURL*>*)adresses options:(Options)options;
@end

@implementation Demo {
    NSArray<NSURL*>* _adresses;
    Options _options;
    NSWindow* _fenetre;
    NSTextField* _barre;
    WKWebView* _vue;
    NSUInteger _page;
    NSTimer* _minuteur;  /* nil while the pages do not change by themselves */
    NSWindow* _dialogue; /* nil while closed */
    NSArray* _sourcesSignaux;
    id<NSObject> _activite;
}

- (instancetype)initAvecAdresses:(NSArray<NSURL*>*)adresses options:(Options)options {
    self = [super init];
    if (self != nil) {
        _adresses = adresses;
        _options = options;
        [self construireFenetre];
        [self ecouterSignaux];
    }
    return self;
}

/* Signals come as events of the main queue, handled there between two of AppKit's: SIGTERM,
 * SIGINT and SIGHUP end the application as its Quit item does, SIGUSR1 opens or closes the
 * dialogue. Their default action is set aside so that only the sources receive them. */
- (void)ecouterSignaux {
    NSMutableArray* sources = [NSMutableArray array];
    const int fins[] = {SIGTERM, SIGINT, SIGHUP};
    for (size_t i = 0; i < sizeof fins / sizeof fins[0]; i++)
        [sources addObject:[self sourcePour:fins[i]
                                     action:^{
                                       [NSApp terminate:nil];
                                     }]];
    [sources addObject:[self sourcePour:SIGUSR1
                                 action:^{
                                   [self basculerDialogue];
                                 }]];
    _sourcesSignaux = sources;
}

- (dispatch_source_t)sourcePour:(int)numero action:(dispatch_block_t)action {
    signal(numero, SIG_IGN);
    dispatch_source_t source =
        dispatch_source_create(DISPATCH_SOURCE_TYPE_SIGNAL, (uintptr_t)numero, 0, dispatch_get_main_queue());
    dispatch_source_set_event_handler(source, action);
    dispatch_resume(source);
    return source;
}

- (void)applicationDidFinishLaunching:(NSNotification*)notification {
    (void)notification;
    /* Hidden behind other windows, an application is slowed down by the system (App Nap): its
     * timer would fire late and its pages change seconds apart. */
    _activite = [NSProcessInfo.processInfo beginActivityWithOptions:NSActivityUserInitiatedAllowingIdleSystemSleep
                                                             reason:@"Les pages changent d'elles-mêmes"];
    [self charger:_adresses[0]];
    if (!_options.sansNavigation) [self demarrerNavigation];
    [_fenetre makeKeyAndOrderFront:nil];
    [NSApp activateIgnoringOtherApps:YES];
}

- (BOOL)applicationShouldTerminateAfterLastWindowClosed:(NSApplication*)application {
    (void)application;
    return YES;
}

/* Nothing of the demo is restored from one run to the next; saying so keeps AppKit quiet. */
- (BOOL)applicationSupportsSecureRestorableState:(NSApplication*)application {
    (void)application;
    return YES;
}

- (void)construireFenetre {
    const NSWindowStyleMask style = NSWindowStyleMaskTitled | NSWindowStyleMaskClosable |
                                    NSWindowStyleMaskMiniaturizable | NSWindowStyleMaskResizable;
    _fenetre = [[NSWindow alloc] initWithContentRect:NSMakeRect(0, 0, 1000, 700)
                                           styleMask:style
                                             backing:NSBackingStoreBuffered
                                               defer:NO];
    _fenetre.releasedWhenClosed = NO;
    _fenetre.title = @"Démo tarmilo";
    [_fenetre center];

    /* The panel: the address bar, then "Capturer", then the "≡" button, in this order; the bar
     * takes the width the buttons leave. */
    _barre = [NSTextField textFieldWithString:@""];
    _barre.target = self;
    _barre.action = @selector(barreValidee:);
    [_barre setContentHuggingPriority:NSLayoutPriorityDefaultLow - 1
                       forOrientation:NSLayoutConstraintOrientationHorizontal];
    NSButton* capture = [NSButton buttonWithTitle:@"Capturer" target:self action:@selector(capturer:)];
    NSButton* statut = [NSButton buttonWithTitle:@"≡ statut" target:self action:@selector(basculerNavigation:)];
    NSStackView* panneau = [NSStackView stackViewWithViews:@[ _barre, capture, statut ]];
    panneau.orientation = NSUserInterfaceLayoutOrientationHorizontal;
    panneau.distribution = NSStackViewDistributionFill;
    panneau.spacing = 6;
    panneau.edgeInsets = NSEdgeInsetsMake(6, 6, 6, 6);
    /* The panel keeps the height of its controls; the web view takes the rest. */
    [panneau setHuggingPriority:NSLayoutPriorityDefaultHigh forOrientation:NSLayoutConstraintOrientationVertical];

    _vue = [[WKWebView alloc] initWithFrame:NSZeroRect configuration:[[WKWebViewConfiguration alloc] init]];
    [_vue addObserver:self forKeyPath:@"URL" options:0 context:&contexteVue];
    [_vue addObserver:self
           forKeyPath:@"title"
              options:NSKeyValueObservingOptionOld | NSKeyValueObservingOptionNew
              context:&contexteVue];

    /* The panel above, the web view below it down to the window's bottom. */
    NSView* contenu = _fenetre.contentView;
    for (NSView* vue in @[ panneau, _vue ]) {
        vue.translatesAutoresizingMaskIntoConstraints = NO;
        [contenu addSubview:vue];
    }
    [NSLayoutConstraint activateConstraints:@[
        [panneau.topAnchor constraintEqualToAnchor:contenu.topAnchor],
        [panneau.leadingAnchor constraintEqualToAnchor:contenu.leadingAnchor],
        [panneau.trailingAnchor constraintEqualToAnchor:contenu.trailingAnchor],
        [_vue.topAnchor constraintEqualToAnchor:panneau.bottomAnchor],
        [_vue.leadingAnchor constraintEqualToAnchor:contenu.leadingAnchor],
        [_vue.trailingAnchor constraintEqualToAnchor:contenu.trailingAnchor],
        [_vue.bottomAnchor constraintEqualToAnchor:contenu.bottomAnchor],
    ]];
}

/* Loads an address. A web view reads a local file only when allowed to: the pages' folder. */
- (void)charger:(NSURL*)adresse {
    if (adresse.isFileURL)
        [_vue loadFileURL:adresse allowingReadAccessToURL:adresse.URLByDeletingLastPathComponent];
    else
        [_vue loadRequest:[NSURLRequest requestWithURL:adresse]];
}

- (void)pageSuivante:(NSTimer*)minuteur {
    (void)minuteur;
    _page = (_page + 1) % NOMBRE_PAGES;
    [self charger:_adresses[_page]];
}

/* The timer also fires while a menu is open or the window is being resized. */
- (void)demarrerNavigation {
    _minuteur = [NSTimer timerWithTimeInterval:_options.periodeMs / 1000.0
                                        target:self
                                      selector:@selector(pageSuivante:)
                                      userInfo:nil
                                       repeats:YES];
    [NSRunLoop.mainRunLoop addTimer:_minuteur forMode:NSRunLoopCommonModes];
}

- (void)arreterNavigation {
    [_minuteur invalidate];
    _minuteur = nil;
}

- (void)observeValueForKeyPath:(NSString*)chemin
                      ofObject:(id)objet
                        change:(NSDictionary<NSKeyValueChangeKey, id>*)changement
                       context:(void*)contexte {
    if (contexte != &contexteVue) {
        [super observeValueForKeyPath:chemin ofObject:objet change:changement context:contexte];
    } else if ([chemin isEqualToString:@"URL"]) {
        [self adresseChangee];
    } else if (![changement[NSKeyValueChangeNewKey] isEqual:changement[NSKeyValueChangeOldKey]]) {
        [self titreChange];
    }
}

/* The address bar always shows the web view's current address. */
- (void)adresseChangee {
    NSString* adresse = _vue.URL.absoluteString;
    _barre.stringValue = adresse != nil ? adresse : @"";
}

/* Tells what the web view shows: its address and its title, once the title is known. */
- (void)titreChange {
    NSString* titre = _vue.title;
    if (titre.length == 0) return;
    printf("page : %s — %s\n", texte(_vue.URL.absoluteString), texte(titre));
    fflush(stdout);
}

/* Enter in the address bar loads what it holds. */
- (void)barreValidee:(NSTextField*)barre {
    NSURL* adresse = [NSURL URLWithString:barre.stringValue];
    if (adresse != nil) [self charger:adresse];
}

/* "Capturer" reports the address and title shown, on standard output. */
- (void)capturer:(NSButton*)bouton {
    (void)bouton;
    printf("capture : %s — %s\n", texte(_vue.URL.absoluteString), texte(_vue.title));
    fflush(stdout);
}

/* "≡ statut" pauses or resumes the page changes; its name stays the same. */
- (void)basculerNavigation:(NSButton*)bouton {
    (void)bouton;
    if (_minuteur != nil)
        [self arreterNavigation];
    else
        [self demarrerNavigation];
}

/* Opens the dialogue, a window without frame kept above the main one, with its centre on the
 * centre of the address bar; or closes it. */
- (void)basculerDialogue {
    if (_dialogue != nil) {
        [_fenetre removeChildWindow:_dialogue];
        [_dialogue close];
        _dialogue = nil;
        return;
    }
    const NSRect barre = [_fenetre convertRectToScreen:[_barre convertRect:_barre.bounds toView:nil]];
    const NSRect cadre = NSMakeRect(NSMidX(barre) - LARGEUR_DIALOGUE / 2.0, NSMidY(barre) - HAUTEUR_DIALOGUE / 2.0,
                                    LARGEUR_DIALOGUE, HAUTEUR_DIALOGUE);
    _dialogue = [[NSWindow alloc] initWithContentRect:cadre
                                            styleMask:NSWindowStyleMaskBorderless
                                              backing:NSBackingStoreBuffered
                                                defer:NO];
    _dialogue.releasedWhenClosed = NO;
    _dialogue.title = @"Dialogue de la démo";
    _dialogue.hasShadow = YES;

    NSTextField* libelle = [NSTextField labelWithString:@"Dialogue de la démo"];
    libelle.translatesAutoresizingMaskIntoConstraints = NO;
    NSView* contenu = _dialogue.contentView;
    [contenu addSubview:libelle];
    [NSLayoutConstraint activateConstraints:@[
        [libelle.centerXAnchor constraintEqualToAnchor:contenu.centerXAnchor],
        [libelle.centerYAnchor constraintEqualToAnchor:contenu.centerYAnchor],
    ]];
    [_dialogue orderFront:nil];
    [_fenetre addChildWindow:_dialogue ordered:NSWindowAbove];
}

@end

int main(int argc, const char* argv[]) {
    @autoreleasepool {
        Options options = {.periodeMs = PERIODE_PAR_DEFAUT_MS, .sansNavigation = NO};
        const int statut = lireOptions(argc, argv, &options);
        if (statut != 0) return statut;
        NSArray<NSURL*>* adresses = trouverPages();
        if (adresses == nil) return 1;

        NSApplication* application = [NSApplication sharedApplication];
        /* Started from its executable rather than by the Finder, a process is no application of
         * the Dock and does not come to the front unless it says it is one. */
        [application setActivationPolicy:NSApplicationActivationPolicyRegular];
        application.mainMenu = menuPrincipal();
        Demo* demo = [[Demo alloc] initAvecAdresses:adresses options:options];
        application.delegate = demo;
        [application run];
    }
    return 0;
}
