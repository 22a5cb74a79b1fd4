#!/usr/bin/env node
// Writes resources/google_fonts_catalog.json from the data folder of the npm package
// google-font-metadata (MIT licence), version 6.0.8, and the monthly npm downloads of the
// @fontsource packages (fontsource-downloads.tsv beside this script).
//
//   mkdir -p /tmp/gfm && cd /tmp/gfm && npm install --ignore-scripts google-font-metadata@6.0.8
//   node tools/catalog/make_catalog.mjs /tmp/gfm/node_modules/google-font-metadata
//
// Arguments: the package folder, then optionally the downloads list and the output file.
//
// The program reads this file with a strict decoder: one malformed family would make the whole
// catalogue unusable at run time, so every entry is checked here and nothing is written when any
// check fails.
//
// Popularity: the monthly downloads of the family's @fontsource/<id> package, where <id> is the
// metadata's own id ("roboto", "noto-sans"), read from a package list of the npm registry taken on
// POPULARITY_SNAPSHOT_DATE. The list is a tab-separated file whose header names the columns
// "name" and "downloads_a_month"; fontsource-downloads.tsv holds its @fontsource rows:
//
//   (head -1 npm.tsv | cut -f1-3; grep -P '^@fontsource/[^\t]+\t' npm.tsv | cut -f1-3) \
//       > tools/catalog/fontsource-downloads.tsv
//
// A family whose package the list does not name gets 0.
//
// What the package does not say is not made up:
// - 157 families have no licence record, so their "license" is the empty text (a record filed
//   under the family's id with other hyphens, "noto-sans-phags-pa" for "noto-sans-phagspa", is
//   taken when no other record shares that spelling);
// - it names whole font files only for static styles: the variable fonts of data/variable.json
//   are split into per-script WOFF2 pieces (and, for three CJK families, also numbered TrueType
//   slices), never one whole file, so every family is offered as static files and "isVariable"
//   is false.
//
// Static file addresses are the whole-font TrueType files, the same for every subset. Their paths
// are opaque, so each address carries the file's readable name as its fragment, made from the
// metadata's variant key: "...KFOMCnqEu92F.ttf#Roboto-BoldItalic.ttf". A fragment is never sent
// to the server; the program stores the file under that name and reads its weight and style from
// it. The files are listed so that the first upright file of each weight class is the one a weight
// filter should show: Regular, Light, Medium, Bold, Black, then the in-between weights, then the
// italics in the same order. Upright Regular therefore comes first and is the preview file.

import { readFileSync, writeFileSync } from 'node:fs';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';

const PACKAGE_VERSION = '6.0.8';
const FORMAT_VERSION = 1;
const POPULARITY_SNAPSHOT_DATE = '2026-12-17';

// Google's own names of the static styles, by CSS weight.
const STYLE_NAMES = {
    100: 'Thin',
    200: 'ExtraLight',
    300: 'Light',
    400: 'Regular',
    500: 'Medium',
    600: 'SemiBold',
    700: 'Bold',
    800: 'ExtraBold',
    900: 'Black',
};
// The order of the upright (then italic) files: the weight a filter names before its neighbours.
const WEIGHT_ORDER = [400, 300, 500, 700, 900, 200, 600, 800, 100];

const CATEGORY_NAMES = {
    'sans-serif': 'Sans Serif',
    serif: 'Serif',
    display: 'Display',
    handwriting: 'Handwriting',
    monospace: 'Monospace',
};

function fail(messages) {
    for (const m of messages) console.error(m);
    console.error(`${messages.length} problem(s); nothing written.`);
    process.exit(1);
}

const packageDir = resolve(process.argv[2] ?? '/tmp/gfm/node_modules/google-font-metadata');
const here = dirname(fileURLToPath(import.meta.url));
const downloadsFile = resolve(process.argv[3] ?? join(here, 'fontsource-downloads.tsv'));
const outFile = resolve(process.argv[4] ?? join(here, '..', '..', 'resources', 'google_fonts_catalog.json'));

const pkg = JSON.parse(readFileSync(join(packageDir, 'package.json'), 'utf8'));
if (pkg.version !== PACKAGE_VERSION) {
    fail([`google-font-metadata ${pkg.version} found, ${PACKAGE_VERSION} expected (update PACKAGE_VERSION after checking the data)`]);
}
const load = (name) => JSON.parse(readFileSync(join(packageDir, 'data', name), 'utf8'));
const api = load('api-response.json');
const full = load('google-fonts-v2.json');
const licenses = load('licenses.json');
const licenseIdsWithoutHyphens = new Map();
for (const id of Object.keys(licenses)) {
    const key = id.replaceAll('-', '');
    licenseIdsWithoutHyphens.set(key, licenseIdsWithoutHyphens.has(key) ? null : id);
}
function licenseRecord(id) {
    if (licenses[id]) return licenses[id];
    const other = licenseIdsWithoutHyphens.get(id.replaceAll('-', ''));
    return other ? licenses[other] : undefined;
}

const byFamily = new Map(Object.entries(full).map(([id, f]) => [f.family, { id, ...f }]));
const problems = [];

// "@fontsource/<id>" -> monthly downloads. Every row must be well formed: a figure that cannot be
// read would otherwise silently become 0.
const FONTSOURCE = '@fontsource/';
const downloads = new Map();
{
    const [header, ...rows] = readFileSync(downloadsFile, 'utf8').split('\n').filter((l) => l !== '');
    const columns = (header ?? '').split('\t');
    const nameAt = columns.indexOf('name');
    const countAt = columns.indexOf('downloads_a_month');
    if (nameAt < 0 || countAt < 0) {
        fail([`${downloadsFile}: the header names no "name" and "downloads_a_month" columns`]);
    }
    for (const [i, row] of rows.entries()) {
        const cells = row.split('\t');
        const name = cells[nameAt];
        if (!name?.startsWith(FONTSOURCE)) continue;
        const text = cells[countAt] ?? '';
        const count = Number(text);
        if (!/^\d+$/.test(text) || !Number.isSafeInteger(count)) {
            problems.push(`${downloadsFile}:${i + 2}: ${name} has no download figure (${JSON.stringify(text)})`);
            continue;
        }
        const id = name.slice(FONTSOURCE.length);
        if (downloads.has(id) && downloads.get(id) !== count) problems.push(`${downloadsFile}: ${name} is listed twice`);
        downloads.set(id, count);
    }
}

// "700italic" -> { weight: "700", style: "italic", label: "700i" }; "regular" -> 400 normal.
function parseVariant(v) {
    if (v === 'regular') return { weight: '400', style: 'normal', label: 'regular' };
    if (v === 'italic') return { weight: '400', style: 'italic', label: 'italic' };
    const m = /^(\d{3})(italic)?$/.exec(v);
    if (!m) return null;
    return m[2] ? { weight: m[1], style: 'italic', label: `${m[1]}i` } : { weight: m[1], style: 'normal', label: m[1] };
}

// The name the program stores a file under: the fragment when there is one, else the last path
// component, without percent-escapes.
function storeName(url) {
    const parsed = new URL(url);
    const last = parsed.hash !== '' ? parsed.hash.slice(1) : parsed.pathname.split('/').pop();
    try {
        return decodeURIComponent(last);
    } catch {
        return last;
    }
}

const families = [];
for (const entry of api) {
    const where = `family ${JSON.stringify(entry.family)}`;
    const meta = byFamily.get(entry.family);
    if (!meta) {
        problems.push(`${where}: no file data`);
        continue;
    }
    const category = CATEGORY_NAMES[entry.category];
    if (!category) problems.push(`${where}: unknown category ${JSON.stringify(entry.category)}`);

    const styles = [];
    for (const v of entry.variants) {
        const parsed = parseVariant(v);
        if (!parsed) {
            problems.push(`${where}: unreadable style ${JSON.stringify(v)}`);
            continue;
        }
        const subsets = meta.variants?.[parsed.weight]?.[parsed.style];
        const urls = new Set(Object.values(subsets ?? {}).map((s) => s?.url?.truetype));
        if (urls.size !== 1 || urls.has(undefined)) {
            problems.push(`${where}: style ${v} has ${urls.size} whole-font addresses`);
            continue;
        }
        const weightName = STYLE_NAMES[Number(parsed.weight)];
        if (!weightName) {
            problems.push(`${where}: style ${v} has no weight name`);
            continue;
        }
        const styleName =
            parsed.style === 'italic' ? (weightName === 'Regular' ? 'Italic' : `${weightName}Italic`) : weightName;
        const fileName = `${entry.family.replaceAll(' ', '')}-${styleName}.ttf`;
        styles.push({ ...parsed, url: `${[...urls][0]}#${fileName}` });
    }
    const rank = (s) => (s.style === 'normal' ? 0 : WEIGHT_ORDER.length) + WEIGHT_ORDER.indexOf(Number(s.weight));
    const ordered = [...styles].sort((a, b) => rank(a) - rank(b));

    const licenseType = licenseRecord(meta.id)?.license?.type;
    families.push({
        family: entry.family,
        category: category ?? '',
        subsets: [...entry.subsets],
        hasCyrillic: entry.subsets.includes('cyrillic'),
        weights: styles.map((s) => s.label),
        popularity: downloads.get(meta.id) ?? 0,
        license: typeof licenseType === 'string' ? licenseType : '',
        isVariable: false,
        variableFiles: [],
        staticFiles: ordered.map((s) => s.url),
    });
}

// Every entry again, in the form the program decodes, so that a mistake above cannot slip through.
const seenFamilies = new Set();
const seenStoreNames = new Map();
const isText = (x) => typeof x === 'string';
const isTextList = (x) => Array.isArray(x) && x.every(isText);
for (const f of families) {
    const where = `family ${JSON.stringify(f.family)}`;
    if (!isText(f.family) || f.family.trim() === '' || f.family !== f.family.trim() || /[\u0000-\u001f]/.test(f.family)) {
        problems.push(`${where}: bad family name`);
    }
    const key = f.family.toLowerCase().split(/[ _-]/).filter(Boolean).join(' ');
    if (seenFamilies.has(key)) problems.push(`${where}: name repeats another family`);
    seenFamilies.add(key);
    if (!Object.values(CATEGORY_NAMES).includes(f.category)) problems.push(`${where}: bad category`);
    if (!isTextList(f.subsets) || f.subsets.length === 0 || f.subsets.some((s) => s === '')) problems.push(`${where}: bad subsets`);
    if (typeof f.hasCyrillic !== 'boolean') problems.push(`${where}: bad hasCyrillic`);
    if (!isTextList(f.weights) || f.weights.length === 0 || f.weights.some((w) => !/^(regular|italic|\d{3}i?)$/.test(w))) {
        problems.push(`${where}: bad weights`);
    }
    if (!Number.isSafeInteger(f.popularity) || f.popularity < 0) problems.push(`${where}: bad popularity`);
    if (!isText(f.license)) problems.push(`${where}: bad license`);
    if (typeof f.isVariable !== 'boolean') problems.push(`${where}: bad isVariable`);
    if (!isTextList(f.variableFiles) || !isTextList(f.staticFiles)) problems.push(`${where}: bad file lists`);
    if (f.staticFiles.length === 0 || f.staticFiles.length !== f.weights.length) problems.push(`${where}: styles and files disagree`);
    for (const u of [...f.variableFiles, ...f.staticFiles]) {
        let url;
        try {
            url = new URL(u);
        } catch {
            problems.push(`${where}: not an address: ${u}`);
            continue;
        }
        const name = storeName(u);
        if (url.protocol !== 'https:' || url.search !== '' || !/\.ttf$/i.test(url.pathname) || !/\.ttf$/i.test(name)) {
            problems.push(`${where}: not a plain font address: ${u}`);
        }
        // The store name says the style: the weight word after the family, "Italic" at the end.
        if (!/^[A-Za-z0-9]+-(Thin|ExtraLight|Light|Regular|Medium|SemiBold|Bold|ExtraBold|Black)?(Italic)?\.ttf$/.test(name) || /-\.ttf$/.test(name)) {
            problems.push(`${where}: file name ${JSON.stringify(name)} does not name its style`);
        }
        // Downloads are stored flat under this name: it must stay a single, harmless file name.
        if (name === '' || name.startsWith('.') || /[\/\\\u0000-\u001f]/.test(name)) problems.push(`${where}: unsafe file name in ${u}`);
        const other = seenStoreNames.get(name);
        if (other !== undefined && other !== u) problems.push(`${where}: file name ${name} also used by ${other}`);
        seenStoreNames.set(name, u);
    }
}
// The ids must match the packages' names: when most listed packages find no family, the join is
// wrong and every figure would be 0.
const catalogueIds = new Set(api.map((e) => byFamily.get(e.family)?.id));
const matched = [...downloads.keys()].filter((id) => catalogueIds.has(id)).length;
if (downloads.size === 0 || matched * 2 < downloads.size) {
    problems.push(`${downloadsFile}: only ${matched} of ${downloads.size} @fontsource packages name a catalogue family`);
}
if (problems.length > 0) fail(problems);

// One family per line keeps the file reviewable and its diffs small.
const lines = families.map((f) => '    ' + JSON.stringify(f));
const text = `{\n  "version": ${FORMAT_VERSION},\n  "count": ${families.length},\n  "families": [\n${lines.join(',\n')}\n  ]\n}\n`;
JSON.parse(text);
writeFileSync(outFile, text);
console.log(`${families.length} families written to ${outFile}; ${matched} with downloads of ${POPULARITY_SNAPSHOT_DATE}`);
