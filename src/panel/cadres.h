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

// null, or {"x", "y", "w", "h"} rounded.
Json rectJSON(const std::optional<Rect>& r);
// "-", or "x,y,w,h" rounded.
std::string signatureRect(const std::optional<Rect>& r);

}  // namespace tarmilo
