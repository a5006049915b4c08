<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en" sourcelanguage="en">
<context>
    <name>BackupTexts</name>
    <message>
        <source>No file of this recording on the card.</source>
        <translation>No file of this recording on the card.</translation>
    </message>
    <message>
        <source>The recording is no longer on the card.</source>
        <translation>The recording is no longer on the card.</translation>
    </message>
    <message>
        <source>The recording cannot be read.</source>
        <translation>The recording cannot be read.</translation>
    </message>
    <message>
        <source>The target folder does not exist.</source>
        <translation>The target folder does not exist.</translation>
    </message>
    <message>
        <source>The target folder is not writable.</source>
        <translation>The target folder is not writable.</translation>
    </message>
    <message>
        <source>The target disk is full.</source>
        <translation>The target disk is full.</translation>
    </message>
    <message>
        <source>The target path is too long.</source>
        <translation>The target path is too long.</translation>
    </message>
    <message>
        <source>The copy could not be written.</source>
        <translation>The copy could not be written.</translation>
    </message>
    <message>
        <source>
The backup failed.
</source>
        <translation>
The backup failed.
</translation>
    </message>
    <message>
        <source>Backing up</source>
        <translation>Backing up</translation>
    </message>
    <message>
        <source>A file of that name is already in the target folder.</source>
        <translation>A file of that name is already in the target folder.</translation>
    </message>
    <message>
        <source>The target is the recording itself.</source>
        <translation>The target is the recording itself.</translation>
    </message>
    <message>
        <source>Backup cancelled</source>
        <translation>Backup cancelled</translation>
    </message>
    <message>
        <source>A backup is running. Wait for it to end or cancel it.</source>
        <translation>A backup is running. Wait for it to end or cancel it.</translation>
    </message>
</context>
<context>
    <name>CaptureTool</name>
    <message>
        <source>
The screen has been captured 
Capture location: </source>
        <translation>
The screen has been captured 
Capture location: </translation>
    </message>
    <message>
        <source>
The screen has been captured.
Capture location:
</source>
        <translation>
The screen has been captured.
Capture location:
</translation>
    </message>
    <message>
        <source>
The screen could not be captured.
Cannot write to:
</source>
        <translation>
The screen could not be captured.
Cannot write to:
</translation>
    </message>
    <message>
        <source>
The capture location&apos;s path is too long.
Nothing was captured.</source>
        <translation>
The capture location&apos;s path is too long.
Nothing was captured.</translation>
    </message>
    <message>
        <source>The capture function is not available on the 
</source>
        <extracomment>The same in every language.</extracomment>
        <translation>The capture function is not available on the 
</translation>
    </message>
    <message>
        <source>
The capture function is not available on the 
</source>
        <extracomment>The same in every language.</extracomment>
        <translation>
The capture function is not available on the 
</translation>
    </message>
    <message>
        <source> path</source>
        <extracomment>After a refusal and its location; the same in every language.</extracomment>
        <translation> path</translation>
    </message>
</context>
<context>
    <name>KeyTable</name>
    <message>
        <source>Space</source>
        <translation>Space</translation>
    </message>
    <message>
        <source>Play or pause</source>
        <translation>Play or pause</translation>
    </message>
    <message>
        <source>Back 5 seconds</source>
        <translation>Back 5 seconds</translation>
    </message>
    <message>
        <source>Forward 5 seconds</source>
        <translation>Forward 5 seconds</translation>
    </message>
    <message>
        <source>Back 10 seconds</source>
        <translation>Back 10 seconds</translation>
    </message>
    <message>
        <source>Forward 10 seconds</source>
        <translation>Forward 10 seconds</translation>
    </message>
    <message>
        <source>One frame back (pauses)</source>
        <translation>One frame back (pauses)</translation>
    </message>
    <message>
        <source>One frame forward (pauses)</source>
        <translation>One frame forward (pauses)</translation>
    </message>
    <message>
        <source>Slower</source>
        <translation>Slower</translation>
    </message>
    <message>
        <source>Faster</source>
        <translation>Faster</translation>
    </message>
    <message>
        <source>Previous recording</source>
        <translation>Previous recording</translation>
    </message>
    <message>
        <source>Next recording</source>
        <translation>Next recording</translation>
    </message>
    <message>
        <source>Start of the recording</source>
        <translation>Start of the recording</translation>
    </message>
    <message>
        <source>Channel 1 alone</source>
        <translation>Channel 1 alone</translation>
    </message>
    <message>
        <source>Channel 2 alone</source>
        <translation>Channel 2 alone</translation>
    </message>
    <message>
        <source>Channel 3 alone</source>
        <translation>Channel 3 alone</translation>
    </message>
    <message>
        <source>Channel 4 alone</source>
        <translation>Channel 4 alone</translation>
    </message>
    <message>
        <source>All channels</source>
        <translation>All channels</translation>
    </message>
    <message>
        <source>Full-screen video (and back)</source>
        <translation>Full-screen video (and back)</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>Volume up</source>
        <translation>Volume up</translation>
    </message>
    <message>
        <source>Volume down</source>
        <translation>Volume down</translation>
    </message>
    <message>
        <source>In mark of the clip</source>
        <translation>In mark of the clip</translation>
    </message>
    <message>
        <source>Out mark of the clip</source>
        <translation>Out mark of the clip</translation>
    </message>
    <message>
        <source>Export a clip</source>
        <translation>Export a clip</translation>
    </message>
    <message>
        <source>Leave full screen, else clear the marks</source>
        <translation>Leave full screen, else clear the marks</translation>
    </message>
    <message>
        <source>Keyboard keys</source>
        <translation>Keyboard keys</translation>
    </message>
    <message>
        <source>Any key or click closes this.</source>
        <translation>Any key or click closes this.</translation>
    </message>
    <message>
        <source>This key help</source>
        <translation>This key help</translation>
    </message>
</context>
<context>
    <name>MainWindow</name>
    <message>
        <source>Play/Pause</source>
        <translation>Play/Pause</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>Stop</translation>
    </message>
    <message>
        <source>Prev</source>
        <translation>Prev</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>Next</translation>
    </message>
    <message>
        <source>- 10sec</source>
        <translation>- 10sec</translation>
    </message>
    <message>
        <source>+ 10sec</source>
        <translation>+ 10sec</translation>
    </message>
    <message>
        <source>Slow</source>
        <translation>Slow</translation>
    </message>
    <message>
        <source>Fast</source>
        <translation>Fast</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>Capture</translation>
    </message>
    <message>
        <source>Rear Cam Flip</source>
        <translation>Rear Cam Flip</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>Speed/G-Sensor</source>
        <translation>Speed/G-Sensor</translation>
    </message>
    <message>
        <source>All</source>
        <translation>All</translation>
    </message>
    <message>
        <source>Driving</source>
        <translation>Driving</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>Event</translation>
    </message>
    <message>
        <source>Parking</source>
        <translation>Parking</translation>
    </message>
    <message>
        <source>FileList</source>
        <translation>FileList</translation>
    </message>
    <message>
        <source>Read Manual</source>
        <translation>Read Manual</translation>
    </message>
    <message>
        <source>Export clip</source>
        <translation>Export clip</translation>
    </message>
    <message>
        <source>Mute</source>
        <translation>Mute</translation>
    </message>
    <message>
        <source>Volume</source>
        <translation>Volume</translation>
    </message>
</context>
<context>
    <name>ViewTexts</name>
    <message>
        <source>The program is already running.</source>
        <translation>The program is already running.</translation>
    </message>
    <message>
        <source>Error</source>
        <translation>Error</translation>
    </message>
    <message>
        <source>Are you sure you want to quit ?</source>
        <translation>Are you sure you want to quit ?</translation>
    </message>
    <message>
        <source>The item is being loaded.</source>
        <translation>The item is being loaded.</translation>
    </message>
    <message>
        <source>

It cannot be changed during playback.</source>
        <translation>

It cannot be changed during playback.</translation>
    </message>
    <message>
        <source>

Please wait.</source>
        <translation>

Please wait.</translation>
    </message>
    <message>
        <source>

%1 recording files could not be listed.</source>
        <extracomment>The notice text begins with two line breaks, as every notice does.</extracomment>
        <translation>

%1 recording files could not be listed.</translation>
    </message>
    <message>
        <source>The program cannot start: its lock file %1 cannot be created (%2).</source>
        <translation>The program cannot start: its lock file %1 cannot be created (%2).</translation>
    </message>
    <message>
        <source>An export is under way. Quitting cancels it and removes its files.</source>
        <translation>An export is under way. Quitting cancels it and removes its files.</translation>
    </message>
</context>
<context>
    <name>kestro::BackupFolderDialog</name>
    <message>
        <source>Target folder :</source>
        <extracomment>The same in every language.</extracomment>
        <translation>Target folder :</translation>
    </message>
    <message>
        <source>OK</source>
        <translation>OK</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>Backup</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is already in the target folder.
Replace it?</source>
        <translation>&quot;%1&quot; is already in the target folder.
Replace it?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Replace</translation>
    </message>
</context>
<context>
    <name>kestro::BackupProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Estimating the time left...</source>
        <translation>Estimating the time left...</translation>
    </message>
    <message>
        <source>About %1 s left</source>
        <translation>About %1 s left</translation>
    </message>
    <message>
        <source>About %1 min %2 s left</source>
        <translation>About %1 min %2 s left</translation>
    </message>
</context>
<context>
    <name>kestro::CMySliderCtrl</name>
    <message>
        <source>Set In</source>
        <translation>Set In</translation>
    </message>
    <message>
        <source>Set Out</source>
        <translation>Set Out</translation>
    </message>
    <message>
        <source>Clear marks</source>
        <translation>Clear marks</translation>
    </message>
</context>
<context>
    <name>kestro::CardListPanel</name>
    <message>
        <source> ▲         Date Time</source>
        <translation> ▲         Date Time</translation>
    </message>
    <message>
        <source> ▼         Trips</source>
        <translation> ▼         Trips</translation>
    </message>
    <message>
        <source>      Playtime</source>
        <translation>      Playtime</translation>
    </message>
    <message>
        <source>Click to list the recordings</source>
        <translation>Click to list the recordings</translation>
    </message>
    <message>
        <source>Click to list the trips</source>
        <translation>Click to list the trips</translation>
    </message>
</context>
<context>
    <name>kestro::ExportAttachment</name>
    <message>
        <source>An export is running. Wait for it to end or cancel it.</source>
        <translation>An export is running. Wait for it to end or cancel it.</translation>
    </message>
    <message>
        <source>Choose a recording to export.</source>
        <translation>Choose a recording to export.</translation>
    </message>
</context>
<context>
    <name>kestro::ExportDialog</name>
    <message>
        <source>Export clip</source>
        <translation>Export clip</translation>
    </message>
    <message>
        <source>&quot;%1&quot; is already in the target folder.
Replace it?</source>
        <translation>&quot;%1&quot; is already in the target folder.
Replace it?</translation>
    </message>
    <message>
        <source>These files are already in the target folder:
%1
Replace them?</source>
        <translation>These files are already in the target folder:
%1
Replace them?</translation>
    </message>
    <message>
        <source>Replace</source>
        <translation>Replace</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Target folder:</source>
        <translation>Target folder:</translation>
    </message>
    <message>
        <source>File name:</source>
        <translation>File name:</translation>
    </message>
    <message>
        <source>Mode:</source>
        <translation>Mode:</translation>
    </message>
    <message>
        <source>Original video, one file per channel (lossless)</source>
        <translation>Original video, one file per channel (lossless)</translation>
    </message>
    <message>
        <source>All channels in one video</source>
        <translation>All channels in one video</translation>
    </message>
    <message>
        <source>Channels:</source>
        <translation>Channels:</translation>
    </message>
    <message>
        <source>Channel %1</source>
        <translation>Channel %1</translation>
    </message>
    <message>
        <source>Layout:</source>
        <translation>Layout:</translation>
    </message>
    <message>
        <source>2 x 2 as on screen</source>
        <translation>2 x 2 as on screen</translation>
    </message>
    <message>
        <source>Side by side</source>
        <translation>Side by side</translation>
    </message>
    <message>
        <source>One channel</source>
        <translation>One channel</translation>
    </message>
    <message>
        <source>Size:</source>
        <translation>Size:</translation>
    </message>
    <message>
        <source>Source</source>
        <translation>Source</translation>
    </message>
    <message>
        <source>Overlay:</source>
        <translation>Overlay:</translation>
    </message>
    <message>
        <source>Date and time</source>
        <translation>Date and time</translation>
    </message>
    <message>
        <source>Speed (%1)</source>
        <translation>Speed (%1)</translation>
    </message>
    <message>
        <source>G values</source>
        <translation>G values</translation>
    </message>
    <message>
        <source>Position</source>
        <translation>Position</translation>
    </message>
    <message>
        <source>Sound</source>
        <translation>Sound</translation>
    </message>
    <message>
        <source>Export</source>
        <translation>Export</translation>
    </message>
    <message>
        <source>Range: the whole recording</source>
        <translation>Range: the whole recording</translation>
    </message>
    <message>
        <source>Range: from %1 to the end</source>
        <translation>Range: from %1 to the end</translation>
    </message>
    <message>
        <source>Range: %1 to %2 (%3 s)</source>
        <translation>Range: %1 to %2 (%3 s)</translation>
    </message>
    <message>
        <source>%1_ch0.mp4 ... and %1.gpx</source>
        <translation>%1_ch0.mp4 ... and %1.gpx</translation>
    </message>
    <message>
        <source>Choose at least one channel.</source>
        <translation>Choose at least one channel.</translation>
    </message>
    <message>
        <source>Choose a target folder.</source>
        <translation>Choose a target folder.</translation>
    </message>
    <message>
        <source>Enter a file name (without a folder).</source>
        <translation>Enter a file name (without a folder).</translation>
    </message>
    <message>
        <source>The clip cannot replace the recording itself.</source>
        <translation>The clip cannot replace the recording itself.</translation>
    </message>
</context>
<context>
    <name>kestro::ExportProgressBox</name>
    <message>
        <source>Exporting</source>
        <translation>Exporting</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Cancel</translation>
    </message>
    <message>
        <source>Estimating the time left...</source>
        <translation>Estimating the time left...</translation>
    </message>
    <message>
        <source>About %1 s left</source>
        <translation>About %1 s left</translation>
    </message>
    <message>
        <source>About %1 min %2 s left</source>
        <translation>About %1 min %2 s left</translation>
    </message>
    <message>
        <source>This clip cannot be exported with these settings.</source>
        <translation>This clip cannot be exported with these settings.</translation>
    </message>
    <message>
        <source>The recording no longer exists.</source>
        <translation>The recording no longer exists.</translation>
    </message>
    <message>
        <source>The recording cannot be read.</source>
        <translation>The recording cannot be read.</translation>
    </message>
    <message>
        <source>The recording is damaged; the clip was not exported.</source>
        <translation>The recording is damaged; the clip was not exported.</translation>
    </message>
    <message>
        <source>There is no video in the marked range.</source>
        <translation>There is no video in the marked range.</translation>
    </message>
    <message>
        <source>The target folder does not exist.</source>
        <translation>The target folder does not exist.</translation>
    </message>
    <message>
        <source>The target folder cannot be written to.</source>
        <translation>The target folder cannot be written to.</translation>
    </message>
    <message>
        <source>The disk is full. The clip was not exported.</source>
        <translation>The disk is full. The clip was not exported.</translation>
    </message>
    <message>
        <source>The file name or folder path is too long.</source>
        <translation>The file name or folder path is too long.</translation>
    </message>
    <message>
        <source>Writing the clip failed.</source>
        <translation>Writing the clip failed.</translation>
    </message>
    <message>
        <source>A video or sound encoder is missing.</source>
        <translation>A video or sound encoder is missing.</translation>
    </message>
    <message>
        <source>Encoding the clip failed.</source>
        <translation>Encoding the clip failed.</translation>
    </message>
    <message>
        <source>A file of that name exists already. The clip was not exported.</source>
        <translation>A file of that name exists already. The clip was not exported.</translation>
    </message>
    <message>
        <source>The clip was exported, with a warning:</source>
        <translation>The clip was exported, with a warning:</translation>
    </message>
    <message>
        <source>Export cancelled</source>
        <translation>Export cancelled</translation>
    </message>
</context>
<context>
    <name>kestro::MapView</name>
    <message>
        <source>This message came from Javascript : </source>
        <extracomment>Followed by the page&apos;s message; the same in every language.</extracomment>
        <translation>This message came from Javascript : </translation>
    </message>
</context>
<context>
    <name>kestro::PlaybackAttachment</name>
    <message>
        <source>Pictures shown: %1
Dropped (late): %2
Not decoded to catch up: %3
Sound to picture: %4 ms</source>
        <translation>Pictures shown: %1
Dropped (late): %2
Not decoded to catch up: %3
Sound to picture: %4 ms</translation>
    </message>
</context>
<context>
    <name>kestro::SkinnedListPanel</name>
    <message>
        <source>Export clip…</source>
        <translation>Export clip…</translation>
    </message>
</context>
</TS>
