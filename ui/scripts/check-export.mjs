// Checks the static export against what the host relies on when it embeds and
// serves it: the twelve pages, one inline script each (the page-data block),
// every other script a same-origin file under /_next/static/, no nonce
// placeholders, and no evaluation of code from strings anywhere in the scripts.
import { existsSync, readdirSync, readFileSync, statSync } from "node:fs";
import { join, relative, sep } from "node:path";
import { fileURLToPath } from "node:url";

const outDir = fileURLToPath(new URL("../out", import.meta.url));
const PAGES = [
  "/index.html",
  "/404.html",
  "/splash.html",
  "/login.html",
  "/logout.html",
  "/projects.html",
  "/projects/[project-id]/assets/[folder-id].html",
  "/auth/oidc/login.html",
  "/auth/oidc/login-await.html",
  "/auth/oidc/login-callback.html",
  "/auth/oidc/logout.html",
  "/auth/legacy/logout.html",
];

function listFiles(dir) {
  return readdirSync(dir).flatMap((name) => {
    const path = join(dir, name);
    return statSync(path).isDirectory() ? listFiles(path) : [path];
  });
}

const problems = [];
const keys = listFiles(outDir).map((path) => "/" + relative(outDir, path).split(sep).join("/"));
const html = keys.filter((key) => key.endsWith(".html"));

for (const page of PAGES) if (!html.includes(page)) problems.push(`missing page ${page}`);
for (const page of html) if (!PAGES.includes(page)) problems.push(`unexpected page ${page}`);

for (const page of html) {
  const text = readFileSync(join(outDir, page), "utf8");
  if (/nonce/i.test(text)) problems.push(`${page}: carries a nonce`);
  const scripts = [...text.matchAll(/<script\b([^>]*)>([\s\S]*?)<\/script>/gi)];
  const inline = scripts.filter(([, , body]) => body.length > 0);
  if (inline.length !== 1 || !/\bid="__NEXT_DATA__"/.test(inline[0][1]) || !/type="application\/json"/.test(inline[0][1]))
    problems.push(`${page}: ${inline.length} inline scripts, expected only the __NEXT_DATA__ block`);
  else JSON.parse(inline[0][2]);
  for (const [, attributes, body] of scripts) {
    if (body.length > 0) continue;
    const src = /\bsrc="([^"]*)"/.exec(attributes)?.[1];
    if (!src || !src.startsWith("/_next/static/")) problems.push(`${page}: script with src ${src}`);
    else if (!existsSync(join(outDir, decodeURIComponent(src)))) problems.push(`${page}: ${src} is not exported`);
  }
}

for (const key of keys.filter((k) => k.endsWith(".js"))) {
  const text = readFileSync(join(outDir, key), "utf8");
  if (/\beval\(|new Function\b/.test(text)) problems.push(`${key}: evaluates code from a string`);
}

if (problems.length > 0) {
  console.error(problems.join("\n"));
  process.exit(1);
}
const count = (suffix) => keys.filter((k) => k.endsWith(suffix)).length;
console.log(
  `export ok: ${keys.length} files (${html.length} pages, ${count(".js")} scripts, ${count(".css")} style sheets, ` +
    `${count(".woff2") + count(".woff")} fonts, ${count(".png") + count(".jpg")} images)`,
);
