// The one-shot window listing: `tarmilo fenetres` writes the windows on screen as one line.
#pragma once

#include <string>

#include "output/ligne.h"

namespace tarmilo {

inline constexpr const char* MESSAGE_SANS_LISTE =
    "CGWindowListCopyWindowInfo : aucune liste (pas de session graphique ?)";

// Asks the platform for the window list and writes the "fenetres" line, or the "erreur" line
// when no list came back. Returns the process's exit status: 0 after the list, 1 after the
// error line.
int listerFenetres();

// The alpha as the line carries it: three decimals, a half going away from zero. A value that
// is not finite gives 1.0, the alpha of a window that names none.
double alphaArrondi(double alpha);

}  // namespace tarmilo
