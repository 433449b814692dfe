/* Linked into every shared library and executable that lld links, whose
 * relative relocations it packs (DT_RELR). glibc loads such a
 * file only when it names the GLIBC_ABI_DT_RELR version of libc.so.6; newer
 * linkers add that dependency themselves (-z pack-relative-relocs), lld 14
 * does not. A reference to the version's own symbol adds it. */
__asm__(".symver tolvane_relr_mark, GLIBC_ABI_DT_RELR@GLIBC_ABI_DT_RELR");
extern char tolvane_relr_mark;
/* retain: kept also by a link that drops the sections nothing refers to
 * (--gc-sections). */
__attribute__((used, retain)) static char* const tolvane_relr_use = &tolvane_relr_mark;
