// Where an element lies on screen, and the two text forms of a rectangle that lines carry.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "access/valeur.h"
#include "zones/enregistrements.h"

namespace tarmilo {

// The outcome of reading an element's frame.
struct LectureCadre {
    enum class Cas { cadre, morte, echec };
    Cas cas = Cas::echec;
    Rect rect;  // when `cas` is `cadre`
};

// The element's frame ("AXPosition" and "AXSize" read together), none when it is not obtained.
std::optional<Rect> cadre(const Element& element);
// The same, telling an element that no longer exists apart from a frame not obtained.
LectureCadre lireCadre(const Element& element);

// Coordinates written out as integers. A value that is not a number becomes 0, and one beyond
// the range of a signed 64-bit integer (infinities included) its nearest bound: a malformed
// frame still gives valid lines.
// Nearest integer, a half going away from zero (frames in lines and signatures).
int64_t arrondi(double v);
// Truncated toward zero (coordinates in the probes' texts).
int64_t tronque(double v);

// null, or {"x", "y", "w", "h"} rounded.
Json rectJSON(const std::optional<Rect>& r);
// "-", or "x,y,w,h" rounded.
std::string signatureRect(const std::optional<Rect>& r);

}  // namespace tarmilo
