// A folder's listing, as the page receives it: one walk over the folder's live children, written
// three ways (a record for C++ callers, the JSON of "scan:contents" and GetFolderContents, and
// the compact columns of GetFolderListing).
#pragma once

#include <string>

#include "scan/records.h"
#include "scan/tree.h"
#include "scan/tree_compare.h"

namespace orvane {

/// The listing of folder `id` of `tree`, whose path is `path`, as a record.
///
/// With `earlier` (a folder of an earlier tree), every entry carries its change since, and the
/// entries gone since follow the live ones, flagged kListingGone (FolderEntry::compared).
FolderContents BuildFolderContents(const Tree& tree, NodeId id, const std::string& path,
                                   const EarlierFolder* earlier = nullptr);

/// The same listing as JSON, written straight from the tree with no record in between (the page
/// asks for listings of folders with tens of thousands of entries). Appends to `out`, so an
/// event's argument list is built around it without a copy of the whole text.
void AppendFolderContentsJson(std::string& out, const Tree& tree, NodeId id,
                              const std::string& path, const EarlierFolder* earlier = nullptr);
std::string FolderContentsJson(const Tree& tree, NodeId id, const std::string& path,
                               const EarlierFolder* earlier = nullptr);

/// The compact listing the page browses with: the same figures column by column, and no path
/// per entry (each is `prefix` + name). A folder of 100,000 entries is about a fifth of its
/// FolderContents text, and the page decodes arrays of numbers far faster than objects. Times
/// are Unix seconds, null where unknown; `flags` holds kListingFolder and friends. With
/// `earlier`, two more columns: "changes" and "apparentChanges" (null for a new entry), and the
/// gone entries' rows after the live ones.
std::string FolderListingJson(const Tree& tree, NodeId id, const std::string& path,
                              const EarlierFolder* earlier = nullptr);

}  // namespace orvane
