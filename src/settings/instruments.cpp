/*
 * Holds the text of the instrument list as one constant table, indexed from 0, while instrument
 * numbers run from 1. Including the header matters here: its extern declaration gives the const
 * array external linkage, without which other files could not link to it.
 */
#include "settings/instruments.h"


// An entry's place is its meaning, so inserting, removing or sorting names would shift the
// instrument of every entry after the change. Index 0 is instrument 1 and index 127 is instrument
// 128. Names cannot serve as keys: "Synth Bass 2" stands at indices 39 and 63, instruments 40 and
// 64, and a search by name would stop at the first. One name too many fails to compile, but one
// too few compiles and leaves an empty name at the end.
const std::array<std::string_view, 128> kInstrumentNames = {
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Elactric Grand Piano", "Honky-tonk Piano",
    "Rhodes Piano", "Chorused Piano", "Harpsichord", "Clavinet", "Celesta", "Glockenspiel",
    "Music Box", "Vibraphone", "Marimba", "Xylophone", "Tubular bells", "Dulcimer",
    "Draw Oragan", "Persussive Organ", "Rock Organ", "Church Organ", "Reed Organ",
    "Accordion", "Harmonica", "Tango Accordion", "Acoustic Nylon Guitar",
    "Acoustic Steel Guitar", "Electric Jazz Guitar", "Electric clean Guitar",
    "Electric Guitar Muted", "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics",
    "Wood Bass", "Electric Bass Fingered", "Electric Bass Picked", "Fretless Bass",
    "Slap Bass 1", "Slap Bass 2", "Synth Bass 1", "Synth Bass 2", "Violin", "Viola",
    "Cello", "Contrabass", "Tremolo Strings", "Pizzicato Strings", "Orchestral Harp",
    "Timpani", "Acoustic String Ensemble 1", "Acoustic String Ensemble 2",
    "Synth Strings 1", "Synth Strings 2", "Aah Choir", "Ooh Choir", "Synvox",
    "Orchestra Hit", "Trumpet", "Trombone", "Tuba", "Muted Trumpet", "French Horn",
    "Brass Section", "Synth Bass 1", "Synth Bass 2", "Soprano Sax", "Alto Sax",
    "Tenor Sax", "Baritone Sax", "Oboe", "English Horn", "Bassoon", "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Fluete", "Bottle blow", "Zumorihati",
    "Whistle", "Ocarina", "Square Lead", "Saw Lead", "Calliope", "Chiffer",
    "Synth Lead 5", "Synth Lead 6", "Synth Lead 7", "Synth Lead 8", "Synth Pad 1",
    "Synth Pad 2", "Synth Pad 3", "Synth Pad 4", "Synth Pad 5", "Synth Pad 6",
    "Synth Pad 7", "Synth Pad 8", "Ice Rain", "Sound Tracks", "Crystal",
    "Atmosphere", "Bright", "Goblin", "Echoes", "Space", "Sitar", "Banjo",
    "Shamisen", "Koto", "Kalimba", "Bagpipe", "Fiddle", "Shannai",
    "Tinkle Bell", "Agogo", "Steel Drums", "WoodBlock", "Taiko Drum",
    "Melodic Tom", "Synth Tom", "Reverse Symbal", "Guitar Fret Noise",
    "Breath Noise", "Seashore", "Bird Tweet", "Telephone Ring", "Helicopter",
    "Applause", "Gunshot Table",
};

