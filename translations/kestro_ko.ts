<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ko" sourcelanguage="en">
<context>
    <name>BackupTexts</name>
    <message>
        <source>No file of this recording on the card.</source>
        <translation>카드에서 이 녹화의 파일을 찾을 수 없습니다.</translation>
    </message>
    <message>
        <source>The recording is no longer on the card.</source>
        <translation>녹화 파일이 카드에 없습니다.</translation>
    </message>
    <message>
        <source>The recording cannot be read.</source>
        <translation>녹화 파일을 읽을 수 없습니다.</translation>
    </message>
    <message>
        <source>The target folder does not exist.</source>
        <translation>저장 폴더가 없습니다.</translation>
    </message>
    <message>
        <source>The target folder is not writable.</source>
        <translation>저장 폴더에 쓸 수 없습니다.</translation>
    </message>
    <message>
        <source>The target disk is full.</source>
        <translation>디스크 공간이 부족합니다.</translation>
    </message>
    <message>
        <source>The target path is too long.</source>
        <translation>저장 경로가 너무 깁니다.</translation>
    </message>
    <message>
        <source>The copy could not be written.</source>
        <translation>녹화를 저장할 수 없습니다.</translation>
    </message>
    <message>
        <source>
The backup failed.
</source>
        <translation>
녹화 저장에 실패했습니다.
</translation>
    </message>
    <message>
        <source>Backing up</source>
        <translation>녹화 저장 중</translation>
    </message>
</context>
<context>
    <name>CaptureTool</name>
    <message>
        <source>
The screen has been captured 
Capture location: </source>
        <translation>
화면이 캡처되었습니다 
캡처 위치: </translation>
    </message>
    <message>
        <source>
The screen has been captured.
Capture location:
</source>
        <translation>
화면이 캡처되었습니다.
캡처 위치 :
</translation>
    </message>
    <message>
        <source>
The screen could not be captured.
Cannot write to:
</source>
        <translation>
화면을 캡처하지 못했습니다.
저장할 수 없는 위치:
</translation>
    </message>
    <message>
        <source>
The capture location&apos;s path is too long.
Nothing was captured.</source>
        <translation>
캡처 위치의 경로가 너무 깁니다.
캡처하지 않았습니다.</translation>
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
    <name>MainWindow</name>
    <message>
        <source>Play/Pause</source>
        <translation>재생/일시정지</translation>
    </message>
    <message>
        <source>Stop</source>
        <translation>정지</translation>
    </message>
    <message>
        <source>Prev</source>
        <translation>이전 영상</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>다음 영상</translation>
    </message>
    <message>
        <source>- 10sec</source>
        <translation>10초 전</translation>
    </message>
    <message>
        <source>+ 10sec</source>
        <translation>10초 후</translation>
    </message>
    <message>
        <source>Slow</source>
        <translation>느리게</translation>
    </message>
    <message>
        <source>Fast</source>
        <translation>빠르게</translation>
    </message>
    <message>
        <source>Capture</source>
        <translation>캡처</translation>
    </message>
    <message>
        <source>Rear Cam Flip</source>
        <translation>후방 좌우반전</translation>
    </message>
    <message>
        <source>Backup</source>
        <translation>녹화 저장</translation>
    </message>
    <message>
        <source>Speed/G-Sensor</source>
        <translation>속도/G-센서</translation>
    </message>
    <message>
        <source>All</source>
        <translation>전체녹화</translation>
    </message>
    <message>
        <source>Driving</source>
        <translation>상시녹화</translation>
    </message>
    <message>
        <source>Event</source>
        <translation>충격녹화</translation>
    </message>
    <message>
        <source>Parking</source>
        <translation>주차녹화</translation>
    </message>
    <message>
        <source>FileList</source>
        <translation>파일 목록</translation>
    </message>
    <message>
        <source>Read Manual</source>
        <translation>설명서 보기</translation>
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
        <translation>종료하시겠습니까?</translation>
    </message>
    <message>
        <source>The item is being loaded.</source>
        <translation>항목을 불러오고 있습니다.</translation>
    </message>
    <message>
        <source>

It cannot be changed during playback.</source>
        <translation>

재생 중에는 변경 할 수 없습니다.</translation>
    </message>
    <message>
        <source>

Please wait.</source>
        <translation>

잠시만 기다려 주세요.</translation>
    </message>
    <message>
        <source>

%1 recording files could not be listed.</source>
        <extracomment>The notice text begins with two line breaks, as every notice does.</extracomment>
        <translation>

녹화 파일 %1개를 목록에 표시할 수 없습니다.</translation>
    </message>
    <message>
        <source>The program cannot start: its lock file %1 cannot be created (%2).</source>
        <translation>프로그램을 시작할 수 없습니다: 잠금 파일 %1을(를) 만들 수 없습니다 (%2).</translation>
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
        <translation>확인</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
    </message>
</context>
<context>
    <name>kestro::BackupProgressBox</name>
    <message>
        <source>Cancel</source>
        <translation>취소</translation>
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
</TS>
