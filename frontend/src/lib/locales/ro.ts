// The Romanian catalogue. Typed as the English one, so a missing, extra or misspelt key fails
// the type check. Romanian letters use the comma below (ș, ț), never the cedilla.

import type { Catalogue } from "./en";

export const ro: Catalogue = {
  drives: {
    title: "Discuri",
    used: "{{size}} utilizat",
    free: "{{size}} liber",
    ofTotal: "{{percent}} din {{total}}",
    network: "Discuri de rețea",
  },
  table: {
    name: "Nume",
    size: "Dimensiune",
    pctParent: "% din Părinte",
    items: "Elemente",
    modified: "Modificat",
    empty: "Acest dosar este gol",
    restricted: "Protejat — acordă Acces complet la disc",
  },
  contextMenu: {
    open: "Deschide",
    showInFinder: "Arată în Finder",
    showInExplorer: "Arată în Explorer",
    showInFileManager: "Arată în Managerul de fișiere",
    copyPath: "Copiază calea",
    moveToTrash: "Mută în Coșul de gunoi",
    moveToRecycleBin: "Mută în Coșul de reciclare",
  },
  confirmDelete: {
    titleTrash: "Mută în Coșul de gunoi?",
    titleRecycleBin: "Mută în Coșul de reciclare?",
    confirm: "Ești sigur că vrei să muți",
    toDestination: "în {{destination}}?",
    folderWarning: "Aceasta va muta întregul dosar și conținutul său.",
    cancel: "Anulează",
  },
  content: {
    selectDrive: "Selectează un disc pentru a vedea conținutul",
    loading: "Se încarcă...",
    summary: "{{folders}} dosare, {{files}} fișiere — {{size}}",
  },
  status: {
    scanning: "Scanare... {{items}} elemente | {{size}} | {{duration}}",
    cancel: "Anulează",
    ready: "Gata — {{folders}} dosare, {{files}} fișiere, {{size}}",
    selectDrive: "Selectează un disc pentru a începe",
  },
  admin: {
    title: "Acces de administrator recomandat",
    description:
      "Orvane Brimlow poate scana mai multe foldere când rulează ca Administrator. Fără acesta, unele foldere de sistem vor fi omise.",
    runAsAdmin: "Rulează ca Administrator",
    later: "Mai târziu",
  },
  fda: {
    title: "Acces complet la disc necesar",
    description:
      "Orvane Brimlow necesită Acces complet la disc pentru a scana toate folderele de pe Mac. Fără acesta, unele foldere precum Desktop, Documente și Library vor fi omise.",
    openSettings: "Deschide Setări",
    later: "Mai târziu",
  },
  update: {
    checking: "Se verifică actualizările…",
    downloading: "Se descarcă actualizarea {{version}}…",
    restarting: "Actualizare instalată. Se repornește…",
  },
  trash: "Coșul de gunoi",
  recycleBin: "Coșul de reciclare",
  view: {
    label: "Vizualizare",
    table: "Tabel",
    map: "Hartă",
  },
  treemap: {
    smallerItems: "{{count}} elemente mai mici",
    share: "{{share}} din acest dosar",
    protected: "Protejat — nu se poate deschide",
    empty: "Nimic de desenat: acest dosar nu conține octeți",
    kinds: {
      image: "Imagini",
      video: "Video",
      audio: "Audio",
      archive: "Arhive",
      document: "Documente",
      code: "Cod",
      application: "Aplicații și biblioteci",
      system: "Sistem și cache",
      other: "Altele",
    },
  },
  partial: {
    card: "Scanare parțială",
    status: "Rezultate parțiale: scanarea acestei unități nu s-a încheiat",
    scanAgain: "Scanează din nou",
  },
  unreadable: {
    mark: "nu a putut fi citit",
    status: "Dosare care nu au putut fi citite: {{count}}",
  },
  failure: {
    title: "Ceva nu a mers",
    description:
      "Fereastra nu a putut fi desenată. Reîncărcarea o pornește din nou; o scanare încheiată se păstrează.",
    reload: "Reîncarcă",
  },
  find: {
    search: "Caută nume",
    placeholder: "Caută nume (se pot folosi * și ?)",
    largest: "Cele mai mari",
    byKind: "După tip",
    back: "Înapoi la dosar",
    where: "Dosar",
    share: "Din volum",
    showInFolder: "Arată în dosar",
    matches: "{{total}} potriviri",
    someMatches: "{{shown}} din {{total}} potriviri afișate",
    searching: "Se caută…",
    noMatches: "Niciun nume nu se potrivește",
    largestFiles: "Cele mai mari fișiere",
    largestFolders: "Cele mai mari dosare cu fișiere",
    allKinds: "Toate tipurile",
    refresh: "Reîmprospătează",
    nothing: "Niciun fișier aici",
    kindsSummary: "{{size}} în {{files}} fișiere",
    kindsTitle: "Spațiu după tip",
    extensionsTitle: "Extensiile cele mai mari",
    largestOfKind: "Listează cele mai mari fișiere de acest tip",
    noExtension: "(fără)",
    fileCount: "{{files}} fișiere",
  },
  imported: {
    title: "Scanări importate",
    badge: "Importată",
    scannedOn: "Scanată {{date}}",
    unknownDate: "Data scanării nu se cunoaște",
    summary: "{{size}} · {{count}} elemente",
    notHere:
      "Nu e pe acest calculator: deschiderea, afișarea și Coșul sunt oprite",
    upload: "Deschide un fișier de scanare…",
    uploading: "Se deschide {{name}}…",
    uploadFailed: "{{name}} nu s-a putut deschide: {{error}}",
    uploadTooLarge:
      "{{name}} depășește 2 GiB, cât poate avea un fișier de scanare",
  },
};
