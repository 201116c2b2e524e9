import { describe, expect, it } from "vitest";
import { routeForAddress } from "../src/shell/addressRoute";

describe("routeForAddress", () => {
  it.each([
    // The served page is right.
    ["/", "/", null],
    ["/", "/index.html", null],
    ["/login", "/login", null],
    ["/projects", "/projects/", null],
    ["/404", "/404", null],
    // The start page stood in for an address it does not name.
    [
      "/",
      "/projects/p-7/assets/f-9",
      { pathname: "/projects/[project-id]/assets/[folder-id]", query: { "project-id": "p-7", "folder-id": "f-9" } },
    ],
    [
      "/",
      "/projects/p%207/assets/f%2F9/",
      { pathname: "/projects/[project-id]/assets/[folder-id]", query: { "project-id": "p 7", "folder-id": "f/9" } },
    ],
    ["/", "/no/such/page", { pathname: "/404" }],
    ["/", "/projects/p-7/assets", { pathname: "/404" }],
  ])("served %s at %s", (served, address, expected) => {
    expect(routeForAddress(served, address)).toEqual(expected);
  });
});
