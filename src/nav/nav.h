// Navigation: links, link resolution, history, text scan and search, the
// line editor, the directory page and external programs.
#pragma once

#include <string>

#include "core/screen.h"
#include "core/viewer.h"
#include "render/render.h"

namespace qv {

// ---- link selection and address entry ------------------------------------
void FollowSelected(Viewer& v, int mode);
// Folds a fragment or anchor name as FindText folds document bytes.
std::string FoldAnchor(Viewer& v, const std::string& text, size_t max);

// ---- link resolution and schemes ------------------------------------------
void FollowLink(Viewer& v, std::string target);

// ---- history ring ---------------------------------------------------------
void ResetHistory(Viewer& v);
void PushDocument(Viewer& v);
void PushPosition(Viewer& v);
void GoBack(Viewer& v);
void GoForward(Viewer& v);

// ---- line editor ----------------------------------------------------------
void EditLine(Viewer& v, std::string& text);
void PutField(Viewer& v, int column, int row, const std::string& text);
int TrimmedLength(const std::string& text);

// ---- directory listing page -----------------------------------------------
std::string ListingFileName(Viewer& v);
std::string WriteListing(Viewer& v);
// False when path is the listing page's name but what opened there (the
// document handle) is not the page this run wrote last: a listing is shown
// only from the file written for it.
bool ListingMayBeShown(Viewer& v, const std::string& path, int16_t handle);
// At the end of a run: the listing page this run wrote, if it is still there.
void DeleteListing(Viewer& v);

// ---- external programs ----------------------------------------------------
bool RunExternal(Viewer& v, std::string& path);
// Quotes a text for the host shell so that it stays one literal word.
std::string QuoteForShell(const std::string& text);

// ---- search commands ------------------------------------------------------
void FindAndShow(Viewer& v, const std::string& pattern, int32_t start);
// Puts the line of a match at position r at the top of the view.
void ShowMatchLine(Viewer& v, int32_t r);
// "String not found:" followed by the pattern as passed.
void ShowNotFound(Viewer& v, const std::string& pattern);

// ---- anchor seek ----------------------------------------------------------
// Moves the view to the anchor of a folded fragment name: an A tag whose
// NAME is the name in double quotes, else a tag whose id attribute is the
// name (in double, single or no quotes); else "String not found:" with the
// A NAME pattern.
void SeekAnchor(Viewer& v, const std::string& name);
// Where the id attribute of that name begins (its 'i'), or NotFound.
int32_t FindIdAttribute(Viewer& v, const std::string& name);
void SearchPrompt(Viewer& v);
void SearchAgain(Viewer& v);

}  // namespace qv
