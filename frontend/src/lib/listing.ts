import {
  LISTING_EXCLUDED,
  LISTING_FOLDER,
  LISTING_GONE,
  LISTING_OTHER_VOLUME,
  LISTING_NOT_SCANNED,
  LISTING_RESTRICTED,
  LISTING_UNREADABLE,
  type FolderContents,
  type FolderEntry,
  type FolderListing,
} from "./types";

/**
 * The entries of a compact listing as the records the page works with. A folder of 100,000
 * entries takes a few tens of milliseconds here; its full FolderContents text would be five
 * times as long to fetch and parse.
 */
export function decodeListing(listing: FolderListing): FolderContents {
  const { prefix, names, flags, sizes, itemCounts, modTimes, totalSize } =
    listing;
  const { apparentSizes, linkCounts, excludedBy, changes, apparentChanges } =
    listing;
  const n = names.length;
  const entries: FolderEntry[] = new Array(n);
  for (let i = 0; i < n; i++) {
    const bits = flags[i];
    const size = sizes[i];
    const time = modTimes[i];
    const entry: FolderEntry = {
      name: names[i],
      path: prefix + names[i],
      isDir: (bits & LISTING_FOLDER) !== 0,
      isRestricted: (bits & LISTING_RESTRICTED) !== 0,
      size,
      // The same double arithmetic as the backend's own share, so both forms agree exactly.
      pctParent: totalSize === 0 ? 0 : (size / totalSize) * 100,
      itemCount: itemCounts[i],
      modTime: time === null ? Number.NaN : time,
      isUnreadable: (bits & LISTING_UNREADABLE) !== 0,
      apparentSize: apparentSizes[i],
      linkCount: linkCounts[i],
      isOtherVolume: (bits & LISTING_OTHER_VOLUME) !== 0,
      isNotScanned: (bits & LISTING_NOT_SCANNED) !== 0,
    };
    if ((bits & LISTING_EXCLUDED) !== 0)
      entry.excludedBy = excludedBy?.[String(i)] ?? "pattern";
    entries[i] = entry;
    // Only a compared listing carries changes; the usual one keeps its entries as they were.
    if (changes) {
      const e = entries[i];
      e.change = changes[i] ?? null;
      if (apparentChanges) e.apparentChange = apparentChanges[i] ?? null;
      if ((bits & LISTING_GONE) !== 0) {
        e.isGone = true;
        // A gone entry is no share of the folder as it is now.
        e.pctParent = 0;
      }
    }
  }
  return {
    path: listing.path,
    entries: n === 0 ? null : entries,
    totalSize,
    totalApparentSize: listing.totalApparentSize,
    folderCount: listing.folderCount,
    fileCount: listing.fileCount,
    isPartial: listing.isPartial,
    unreadableReason: listing.unreadableReason ?? "",
  };
}

/** The bits of a listing's flags that an entry's marks make: the inverse of the decoding. */
export function flagsOf(entry: FolderEntry): number {
  return (
    (entry.isDir ? LISTING_FOLDER : 0) |
    (entry.isRestricted ? LISTING_RESTRICTED : 0) |
    (entry.isUnreadable ? LISTING_UNREADABLE : 0) |
    (entry.isOtherVolume ? LISTING_OTHER_VOLUME : 0) |
    (entry.isNotScanned ? LISTING_NOT_SCANNED : 0) |
    (entry.excludedBy ? LISTING_EXCLUDED : 0) |
    (entry.isGone ? LISTING_GONE : 0)
  );
}
