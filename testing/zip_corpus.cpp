// The hostile archive corpus (see zip_corpus.h).
#include "testing/zip_corpus.h"

#include "testing/temp_dir.h"
#include "testing/zip_archives.h"

#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <stdexcept>

namespace fs = std::filesystem;

namespace orv::testing {

namespace {

// Unix mode of a symbolic link (type bits 0120000) with 0777 permissions, given as the third
// member of a RawEntry to mark that entry as a link.
constexpr std::uint32_t kLink = 0120777;
// One MiB of zero bytes, which deflate shrinks to a tiny fraction, so it is the payload of the
// bomb and shared-block archives.
const std::string kMib(1 << 20, '\0');

RawEntry definition() { return {"m.mat", kCorpusDefinition}; }

// packData stores the bytes, or deflates them when deflate is set; the returned entry has a name
// and data and nothing else changed.
CraftedEntry crafted(const std::string& name, const std::string& data, bool deflate = false) {
    CraftedEntry entry;
    entry.name = name;
    entry.data = packData(data, deflate);
    return entry;
}

// Runs the `zip` tool in folder; throws when it fails.
void zipTool(const fs::path& folder, const std::string& arguments) {
    // The tool runs with the scratch folder as its working directory, so entry names are relative
    // to it. Its output is discarded, and only a nonzero exit status is taken as failure.
    const std::string command = "cd '" + folder.string() + "' && zip -q " + arguments + " >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("zip failed: " + arguments);
}

// Builds the corpus. Every archive passes through next, which adds its name, expected outcome,
// refusal and target path to list, so list keeps the order in which archives are written.
class CorpusWriter {
public:
    CorpusWriter(const fs::path& folder, const std::string& extension) : folder_(folder), extension_(extension) {}

    // Returns the path the archive must be written to, folder_/name + extension_.
    fs::path next(const std::string& name, HostileOutcome outcome, ZipRefusal refusal = ZipRefusal::none) {
        list.push_back({name, outcome, refusal, folder_ / (name + extension_)});
        return list.back().file;
    }
    // Raw archives always expect a refusal of the whole archive.
    void raw(const std::string& name, ZipRefusal refusal, const std::vector<RawEntry>& entries) {
        writeRawArchive(next(name, HostileOutcome::refused, refusal), entries);
    }
    void laid(const std::string& name, HostileOutcome outcome, ZipRefusal refusal,
              const std::vector<CraftedEntry>& entries, const std::string& comment = {}) {
        writeFile(next(name, outcome, refusal), assembleArchive(entries, comment));
    }
    // Made by the `zip` tool from the files of a scratch folder.
    void tool(const std::string& name, ZipRefusal refusal, const std::function<void(const fs::path&)>& prepare,
              const std::string& arguments) {
        // The scratch folder sits inside the corpus folder and is named after the archive, so two
        // tool archives never share one. It is removed once zip succeeds.
        const fs::path scratch = folder_ / (".scratch-" + name);
        fs::create_directories(scratch);
        prepare(scratch);
        zipTool(scratch, "'" + next(name, HostileOutcome::refused, refusal).string() + "' " + arguments);
        fs::remove_all(scratch);
    }
    // The committed files always carry .zip at their source, while the copy takes the corpus
    // extension. Overwriting lets the corpus be rebuilt in the same folder.
    void committed(const std::string& name, HostileOutcome outcome) {
        fs::copy_file(fs::path(ORV_ZIP_CORPUS_DIR) / (name + ".zip"), next(name, outcome),
                      fs::copy_options::overwrite_existing);
    }

    std::vector<HostileArchive> list;

private:
    fs::path folder_;
    std::string extension_;
};

// absolute must outlive the names table, since its c_str() pointer is kept there until the loop
// ends.
void namesLeavingTheFolder(CorpusWriter& corpus) {
    const std::string absolute = corpusAbsoluteEntryPath();
    const std::pair<const char*, const char*> names[] = {
        {"dotdot", "../evil.txt"},
        {"dotdot_backslash", "..\\..\\evil.txt"},
        {"dotdot_inner", "sub/../../evil.txt"},
        {"absolute", absolute.c_str()},
        {"drive", "C:\\evil.txt"},
        {"drive_relative", "c:evil.txt"},
        {"unc_backslash", "\\\\server\\share\\evil.txt"},
        {"unc_slash", "//server/share/evil.txt"},
        {"dot_only", "./"},
    };
    // Each archive holds a usable definition beside the one escaping name, so a reader cannot
    // reject it as empty or as having no definition.
    for (const auto& [name, entry] : names) corpus.raw(name, ZipRefusal::unsafeName, {definition(), {entry, "escape"}});
    corpus.laid("empty_name", HostileOutcome::refused, ZipRefusal::unsafeName,
                {crafted("m.mat", kCorpusDefinition), crafted("", "nameless")});
}

void linksAndSpecialFiles(CorpusWriter& corpus) {
    corpus.raw("link_file", ZipRefusal::link, {definition(), {"link.png", "../../outside", kLink}});
    // The folder entry d is a link to /tmp, and the next entry is written through it, so following
    // the link would put m.mat outside the target.
    corpus.raw("link_folder", ZipRefusal::link, {{"d", "/tmp", kLink}, {"d/m.mat", kCorpusDefinition}});
    // The file-type bits (fifo 0010000, character device 0020000, block device 0060000, socket
    // 0140000) combined with 0644 permissions.
    const std::pair<const char*, std::uint32_t> special[] = {
        {"fifo", 0010644}, {"char_device", 0020644}, {"block_device", 0060644}, {"socket", 0140644}};
    for (const auto& [name, mode] : special)
        corpus.raw(name, ZipRefusal::specialFile, {definition(), {"node", "", mode}});
}

void troublesomeNames(CorpusWriter& corpus) {
    const std::pair<const char*, const char*> control[] = {
        {"control_soh", "a\x01" "b.mat"}, {"control_newline", "a\nb.mat"},
        {"control_del", "a\x7f.mat"},      {"control_escape", "\x1b[2J.mat"},
    };
    // These archives hold only the badly named definition, so the control character is the only
    // fault in them.
    for (const auto& [name, entry] : control)
        corpus.raw(name, ZipRefusal::controlCharacter, {{entry, kCorpusDefinition}});
    corpus.laid("duplicate", HostileOutcome::refused, ZipRefusal::duplicateName,
                {crafted("m.mat", kCorpusDefinition), crafted("m.mat", "dif 0 0 0\r\n")});
    // The two names differ only in separator, so they collide once backslashes are read as
    // slashes.
    corpus.raw("duplicate_separator", ZipRefusal::duplicateName, {{"sub\\a.txt", "1"}, {"sub/a.txt", "2"}});
    corpus.raw("case_file", ZipRefusal::caseCollision, {definition(), {"Preview.jpeg", "1"}, {"preview.jpeg", "2"}});
    corpus.raw("case_folder", ZipRefusal::caseCollision, {{"Tex/a.png", "1"}, {"tex/b.png", "2"}});
    // "a" is a file, yet "a/b" needs a folder of the same name.
    corpus.raw("file_and_folder", ZipRefusal::caseCollision, {{"a", "file"}, {"a/b", "below"}});
    // A killed run's record, planted for the next run to honour: the backup it names would
    // take the definition's place. And a temporary's name in another case.
    corpus.raw("reserved_record", ZipRefusal::reservedName,
               {{".~orvzip1_2.bak", "dif 0 0 0\r\n"},
                {".~orvzip1_2_3.run", std::string("b.~orvzip1_2.bak\0m.mat\0", 23)}});
    corpus.raw("reserved_temporary", ZipRefusal::reservedName, {definition(), {"sub/.~ORVZIP1_2.TMP", "1"}});
}

void sharedAndMisplacedData(CorpusWriter& corpus) {
    // A thousand entries, one deflated MiB: it would unpack to 1000 MiB from a few KiB. All
    // the records point at one local header.
    std::vector<CraftedEntry> shared{crafted("m0.png", kMib, true)};
    // The 999 copies share the first entry's packed data. recordOnlyAt 0 points each copy's
    // central record at the first local header, so 1000 records name the same bytes.
    for (int i = 1; i < 1000; ++i) {
        shared.push_back(shared.front());
        shared.back().name = "m" + std::to_string(i) + ".png";
        shared.back().recordOnlyAt = 0;
    }
    corpus.laid("overlap_shared_block", HostileOutcome::refused, ZipRefusal::inconsistentDirectory, shared);

    // An entry whose header and data hide inside the stored data of another.
    const CraftedEntry hidden = crafted("hidden.mat", kCorpusDefinition);
    // outer's stored data is a complete local header for hidden followed by hidden's packed bytes.
    CraftedEntry outer = crafted("outer.bin", localHeader(hidden) + hidden.data.bytes);
    CraftedEntry inner = hidden;
    // The 30 fixed bytes of a local header plus outer's name give the offset where outer's data
    // begins, assuming outer is laid first with no extra field. That is where hidden's header
    // sits.
    inner.recordOnlyAt = 30 + outer.name.size();
    corpus.laid("overlap_embedded", HostileOutcome::refused, ZipRefusal::overlappingData, {outer, inner});

    CraftedEntry intoData = crafted("m.mat", kCorpusDefinition);
    // first.txt's data starts at 30 + 9 = 39 and runs to 138, so offset 40 is its second data
    // byte.
    CraftedEntry first = crafted("first.txt", std::string(100, 'x'));
    intoData.recordOnlyAt = 40; // the middle of the first entry's data: no header there
    corpus.laid("offset_into_data", HostileOutcome::refused, ZipRefusal::inconsistentDirectory, {first, intoData});

    CraftedEntry beyond = crafted("m.mat", kCorpusDefinition);
    // 1 MiB lies far beyond the end of this archive of a few hundred bytes.
    beyond.recordOnlyAt = 1 << 20;
    corpus.laid("offset_beyond_end", HostileOutcome::refused, ZipRefusal::inconsistentDirectory,
                {crafted("a.txt", "a"), beyond});

    CraftedEntry longer = crafted("m.mat", kCorpusDefinition);
    longer.declaredPackedSize = 4096; // more packed bytes than stand before the directory
    corpus.laid("data_past_directory", HostileOutcome::refused, ZipRefusal::dataOutsideArchive, {longer});
}

void lyingSizesAndLimits(CorpusWriter& corpus) {
    // The outcome is damaged, not refused. The lie shows only while the entry is read, and that
    // reading must stop at the 1000 declared bytes.
    CraftedEntry liar = crafted("big.png", std::string(16 << 20, '\0'), true);
    liar.declaredSize = 1000; // 16 MiB behind a 1000-byte claim
    corpus.laid("lying_size", HostileOutcome::damaged, ZipRefusal::none, {crafted("m.mat", kCorpusDefinition), liar});

    CraftedEntry huge = crafted("big.png", "tiny");
    // A zip64 size this close to 2^64 overflows once added to any other size or offset.
    huge.declaredSize = 0xFFFFFFFFFFFFFFF0u;
    huge.zip64 = true;
    corpus.laid("size_overflow", HostileOutcome::refused, ZipRefusal::sizeOverflow, {huge});

    // Eight MiB of zeros, deflated, next to a normal definition.
    corpus.laid("ratio_bomb", HostileOutcome::refused, ZipRefusal::ratioTooHigh,
                {crafted("m.mat", kCorpusDefinition), crafted("bomb.png", std::string(8 << 20, '\0'), true)});

    // A hundred entries just below the size from which each one's ratio counts: 100 MiB
    // from some 100 KiB.
    std::vector<CraftedEntry> smallBombs(100, crafted("", std::string(kMib.size() - 1, '\0'), true));
    for (std::size_t i = 0; i < smallBombs.size(); ++i) smallBombs[i].name = "b" + std::to_string(i) + ".png";
    corpus.laid("small_entry_bombs", HostileOutcome::refused, ZipRefusal::archiveRatioTooHigh, smallBombs);

    // Within the ratio, but 1.2 GiB declared in all.
    std::vector<CraftedEntry> large;
    for (const char* name : {"a.png", "b.png"}) {
        // The 3200 KiB of 'q' are stored as they are. Setting method 8 only labels them as
        // deflate.
        CraftedEntry entry = crafted(name, std::string(3200 << 10, 'q'));
        entry.data.method = 8;
        // 600 MiB declared over 3200 KiB packed is 192 to 1. The two entries together declare 1200
        // MiB.
        entry.declaredSize = std::uint64_t{600} << 20;
        large.push_back(entry);
    }
    corpus.laid("declared_total", HostileOutcome::refused, ZipRefusal::totalTooLarge, large);

    // Default entries with only a name set. The count alone is what must be refused.
    std::vector<CraftedEntry> many(100000);
    for (std::size_t i = 0; i < many.size(); ++i) many[i].name = "e" + std::to_string(i);
    corpus.laid("many_entries", HostileOutcome::refused, ZipRefusal::tooManyEntries, many);

    CraftedEntry locked = crafted("m.mat", kCorpusDefinition);
    // Bit 0 of the general-purpose flags marks the entry as encrypted, though its data is plain.
    locked.flags = 0x0001;
    corpus.laid("encrypted_flag", HostileOutcome::refused, ZipRefusal::encrypted, {locked});

    CraftedEntry unknown = crafted("m.mat", kCorpusDefinition);
    unknown.data.method = 77;
    corpus.laid("unknown_method", HostileOutcome::refused, ZipRefusal::unsupportedMethod, {unknown});
}

void strayEndRecords(CorpusWriter& corpus) {
    // The comment holds a second end record that describes the same directory.
    const std::vector<CraftedEntry> entries{crafted("m.mat", kCorpusDefinition)};
    const std::string plain = assembleArchive(entries);
    // An archive assembled without a comment ends in its 22-byte classic end record. The copy
    // placed in the comment therefore has offsets and counts that match the real directory.
    const std::string end = plain.substr(plain.size() - 22);
    corpus.laid("two_end_records", HostileOutcome::refused, ZipRefusal::inconsistentDirectory, entries, end);
}

void madeByTheZipTool(CorpusWriter& corpus) {
    auto definitionIn = [](const fs::path& folder) { writeFile(folder / "m.mat", kCorpusDefinition); };
    corpus.tool("zip_symlink", ZipRefusal::link,
                [&](const fs::path& folder) {
                    definitionIn(folder);
                    // -y makes zip store the link itself instead of the file it points to.
                    fs::create_symlink("/etc/passwd", folder / "passwd.png");
                },
                "-y m.mat passwd.png");
    // -P encrypts the entry with zip's password scheme.
    corpus.tool("zip_encrypted", ZipRefusal::encrypted, definitionIn, "-P secret m.mat");
    corpus.tool("zip_case", ZipRefusal::caseCollision,
                [&](const fs::path& folder) {
                    definitionIn(folder);
                    writeFile(folder / "M.mat", "dif 0 0 0\r\n");
                },
                "m.mat M.mat");
    corpus.tool("zip_newline", ZipRefusal::controlCharacter,
                [&](const fs::path& folder) { writeFile(folder / "a\nb.mat", kCorpusDefinition); }, "'a\nb.mat'");
}

} // namespace

// The process id keeps parallel test processes on different paths.
std::string corpusAbsoluteEntryPath() { return "/tmp/orv-corpus-evil-" + std::to_string(::getpid()) + ".txt"; }

// The folder is created first, since every writer writes straight into it. The committed copies
// come last, after all generated archives.
std::vector<HostileArchive> makeHostileCorpus(const fs::path& folder, const std::string& extension) {
    fs::create_directories(folder);
    CorpusWriter corpus(folder, extension);
    namesLeavingTheFolder(corpus);
    linksAndSpecialFiles(corpus);
    troublesomeNames(corpus);
    sharedAndMisplacedData(corpus);
    lyingSizesAndLimits(corpus);
    strayEndRecords(corpus);
    madeByTheZipTool(corpus);
    for (const char* name : {"crc_damaged", "deflate_damaged"}) corpus.committed(name, HostileOutcome::damaged);
    for (const char* name : {"truncated", "end_record_damaged"}) corpus.committed(name, HostileOutcome::notZip);
    return corpus.list;
}

} // namespace orv::testing
