import { describe, expect, it } from "vitest";
import { buildBreadcrumbs, rootVolumeName } from "./crumbs";

const trail = (
  drive: string | null,
  current: string | null,
  root = "Macintosh HD",
) => buildBreadcrumbs(drive, current, root).map((c) => [c.label, c.path]);

describe("buildBreadcrumbs", () => {
  it.each([
    ["/", "/", [["Macintosh HD", "/"]]],
    [
      "/",
      "/Users/demo/Music",
      [
        ["Macintosh HD", "/"],
        ["Users", "/Users"],
        ["demo", "/Users/demo"],
        ["Music", "/Users/demo/Music"],
      ],
    ],
    [
      "/Volumes/Backup",
      "/Volumes/Backup/Photos/2021",
      [
        ["Backup", "/Volumes/Backup"],
        ["Photos", "/Volumes/Backup/Photos"],
        ["2021", "/Volumes/Backup/Photos/2021"],
      ],
    ],
    [
      "C:\\",
      "C:\\Users\\demo",
      [
        ["C:", "C:\\"],
        ["Users", "C:\\Users"],
        ["demo", "C:\\Users\\demo"],
      ],
    ],
    // A path outside the drive: every segment of it, built under the drive path.
    [
      "/Volumes/Backup",
      "/Users/demo",
      [
        ["Backup", "/Volumes/Backup"],
        ["Users", "/Volumes/Backup/Users"],
        ["demo", "/Volumes/Backup/Users/demo"],
      ],
    ],
    // A drive path that ends in "/" is labelled with the whole of it.
    [
      "/Volumes/Backup/",
      "/Volumes/Backup/Photos",
      [
        ["/Volumes/Backup/", "/Volumes/Backup/"],
        ["Photos", "/Volumes/Backup/Photos"],
      ],
    ],
    // On POSIX systems a backslash is part of a name, not a separator.
    [
      "/",
      "/home/a\\b/c",
      [
        ["Macintosh HD", "/"],
        ["home", "/home"],
        ["a\\b", "/home/a\\b"],
        ["c", "/home/a\\b/c"],
      ],
    ],
    [
      "/media/usb\\stick",
      "/media/usb\\stick/x",
      [
        ["usb\\stick", "/media/usb\\stick"],
        ["x", "/media/usb\\stick/x"],
      ],
    ],
  ])("drive %j at %j", (drive, current, expected) => {
    expect(trail(drive, current)).toEqual(expected);
  });

  it("keeps names that are not valid UTF-8 exactly as received", () => {
    const odd = "caf\udce9";
    expect(trail("/", `/${odd}/x`)).toEqual([
      ["Macintosh HD", "/"],
      [odd, `/${odd}`],
      ["x", `/${odd}/x`],
    ]);
  });

  it.each([
    [null, "/x"],
    ["/", null],
  ])("is empty without a drive or a current path (%j, %j)", (d, c) => {
    expect(trail(d, c)).toEqual([]);
  });
});

describe("rootVolumeName", () => {
  it.each([
    ["darwin", "Macintosh HD"],
    ["linux", "Computer"],
    ["windows", "Macintosh HD"],
    ["plan9", "Macintosh HD"],
  ])("on %s the root volume is %s", (platform, name) => {
    expect(rootVolumeName(platform)).toBe(name);
  });
});
