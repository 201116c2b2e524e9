import type { UrlObject } from "url";

const FOLDER_ADDRESS = /^\/projects\/([^/]+)\/assets\/([^/]+)$/;
const FOLDER_PAGE = "/projects/[project-id]/assets/[folder-id]";

function pageOf(address: string): string {
  const path = address.replace(/\/+$/, "").replace(/\.html$/, "");
  return path === "" || path === "/index" ? "/" : path;
}

/**
 * The host answers an address that names no file with the start page, so the
 * page that was served can differ from the address shown. Returns the page the
 * address really names, or null when the served page is the right one.
 */
export function routeForAddress(servedPage: string, address: string): UrlObject | null {
  if (servedPage !== "/") return null;
  const page = pageOf(address);
  if (page === "/") return null;
  const folder = FOLDER_ADDRESS.exec(page);
  if (folder) {
    const [, projectId = "", folderId = ""] = folder.map((part) => decodeURIComponent(part));
    return { pathname: FOLDER_PAGE, query: { "project-id": projectId, "folder-id": folderId } };
  }
  return { pathname: "/404" };
}
