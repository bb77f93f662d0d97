#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

namespace cantabel::test
{
// Writes small SoundFont 2 files for reader tests: presets and instruments
// as lists of zones, each zone a list of (generator, amount) pairs.
struct Sf2Builder
{
    using Zone = std::vector<std::pair<int, int>>;

    struct Preset
    {
        std::string name;
        int program = 0;
        int bank = 0;
        std::vector<Zone> zones;
    };

    struct Instrument
    {
        std::string name;
        std::vector<Zone> zones;
    };

    struct Sample
    {
        std::string name;
        uint32_t start = 0, end = 0, loopStart = 0, loopEnd = 0, rate = 44100;
        int pitch = 60;
        int correction = 0;
        int link = 0;
        int type = 1;
    };

    std::vector<Preset> presets;
    std::vector<Instrument> instruments;
    std::vector<Sample> samples;
    std::vector<int16_t> sampleData;
    int versionMajor = 2;
    bool writeSmpl = true;

    // One mono sample of n frames of a ramp, a looped instrument over it and
    // a preset playing that instrument.
    static Sf2Builder simple (int frames = 1000)
    {
        Sf2Builder b;
        for (int i = 0; i < frames; ++i)
            b.sampleData.push_back ((int16_t) (i * 7 % 30000));
        b.samples.push_back ({ "ramp", 0, (uint32_t) frames, 100, 900, 44100, 60, 0, 0, 1 });
        b.instruments.push_back ({ "inst", { { { 54, 1 }, { 53, 0 } } } });
        b.presets.push_back ({ "Piano", 0, 0, { { { 41, 0 } } } });
        return b;
    }

    juce::MemoryBlock build() const
    {
        juce::MemoryOutputStream smpl, phdr, pbag, pmod, pgen, inst, ibag, imod, igen, shdr;
        for (auto s : sampleData)
            smpl.writeShort (s);
        for (int i = 0; i < 46; ++i)
            smpl.writeShort (0); // the format's trailing guard samples

        auto name20 = [] (juce::MemoryOutputStream& out, const std::string& n)
        {
            char buf[20] = {};
            std::memcpy (buf, n.data(), std::min<size_t> (n.size(), 20));
            out.write (buf, 20);
        };
        auto writeZones = [] (const std::vector<Zone>& zones, juce::MemoryOutputStream& bags,
                              juce::MemoryOutputStream& gens, int& bagIndex, int& genIndex)
        {
            for (const auto& z : zones)
            {
                bags.writeShort ((short) genIndex);
                bags.writeShort (0);
                ++bagIndex;
                for (const auto& [g, a] : z)
                {
                    gens.writeShort ((short) g);
                    gens.writeShort ((short) a);
                    ++genIndex;
                }
            }
        };

        int bagIndex = 0, genIndex = 0;
        for (const auto& p : presets)
        {
            name20 (phdr, p.name);
            phdr.writeShort ((short) p.program);
            phdr.writeShort ((short) p.bank);
            phdr.writeShort ((short) bagIndex);
            phdr.writeInt (0);
            phdr.writeInt (0);
            phdr.writeInt (0);
            writeZones (p.zones, pbag, pgen, bagIndex, genIndex);
        }
        name20 (phdr, "EOP");
        phdr.writeShort (0);
        phdr.writeShort (0);
        phdr.writeShort ((short) bagIndex);
        phdr.writeInt (0);
        phdr.writeInt (0);
        phdr.writeInt (0);
        pbag.writeShort ((short) genIndex);
        pbag.writeShort (0);
        pgen.writeInt (0);
        pmod.writeRepeatedByte (0, 10);

        bagIndex = genIndex = 0;
        for (const auto& i : instruments)
        {
            name20 (inst, i.name);
            inst.writeShort ((short) bagIndex);
            writeZones (i.zones, ibag, igen, bagIndex, genIndex);
        }
        name20 (inst, "EOI");
        inst.writeShort ((short) bagIndex);
        ibag.writeShort ((short) genIndex);
        ibag.writeShort (0);
        igen.writeInt (0);
        imod.writeRepeatedByte (0, 10);

        for (const auto& s : samples)
        {
            name20 (shdr, s.name);
            shdr.writeInt ((int) s.start);
            shdr.writeInt ((int) s.end);
            shdr.writeInt ((int) s.loopStart);
            shdr.writeInt ((int) s.loopEnd);
            shdr.writeInt ((int) s.rate);
            shdr.writeByte ((char) s.pitch);
            shdr.writeByte ((char) s.correction);
            shdr.writeShort ((short) s.link);
            shdr.writeShort ((short) s.type);
        }
        name20 (shdr, "EOS");
        shdr.writeRepeatedByte (0, 26);

        auto chunk = [] (juce::MemoryOutputStream& out, const char* id, const juce::MemoryOutputStream& body)
        {
            out.write (id, 4);
            out.writeInt ((int) body.getDataSize());
            out.write (body.getData(), body.getDataSize());
            if (body.getDataSize() & 1)
                out.writeByte (0);
        };
        auto list = [&] (juce::MemoryOutputStream& out, const char* type,
                         std::vector<std::pair<const char*, const juce::MemoryOutputStream*>> parts)
        {
            juce::MemoryOutputStream body;
            body.write (type, 4);
            for (const auto& [id, data] : parts)
                chunk (body, id, *data);
            chunk (out, "LIST", body);
        };

        juce::MemoryOutputStream ifil;
        ifil.writeShort ((short) versionMajor);
        ifil.writeShort (1);
        juce::MemoryOutputStream riffBody;
        riffBody.write ("sfbk", 4);
        list (riffBody, "INFO", { { "ifil", &ifil } });
        if (writeSmpl)
            list (riffBody, "sdta", { { "smpl", &smpl } });
        else
            list (riffBody, "sdta", {});
        list (riffBody, "pdta",
              { { "phdr", &phdr },
                { "pbag", &pbag },
                { "pmod", &pmod },
                { "pgen", &pgen },
                { "inst", &inst },
                { "ibag", &ibag },
                { "imod", &imod },
                { "igen", &igen },
                { "shdr", &shdr } });
        juce::MemoryOutputStream file;
        chunk (file, "RIFF", riffBody);
        return file.getMemoryBlock();
    }

    juce::File writeTo (const juce::File& file) const
    {
        const auto data = build();
        file.replaceWithData (data.getData(), data.getSize());
        return file;
    }
};
} // namespace cantabel::test
