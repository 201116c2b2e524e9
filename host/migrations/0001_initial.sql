-- Create the upload_chunks table
CREATE TABLE IF NOT EXISTS upload_chunks (
    -- Index for each upload chunk (part of compound primary key)
    chunk_index INTEGER NOT NULL,
    -- Reference to the associated upload (part of compound primary key)
    upload_id TEXT NOT NULL,
    -- Starting byte position of this chunk
    start_byte INTEGER NOT NULL,
    -- Ending byte position of this chunk
    end_byte INTEGER DEFAULT NULL,
    -- E-Tag in case this chunk has already been uploaded
    etag TEXT DEFAULT NULL,
    -- Current state of this chunk ('uploaded' or 'staged')
    state TEXT NOT NULL CHECK (state IN ('uploaded', 'staged')),
    -- Compound primary key consisting of chunk_index and upload_id
    PRIMARY KEY (chunk_index, upload_id),
    -- Foreign key linking to the upload table; if corresponding upload is deleted, this chunk will be deleted as well
    FOREIGN KEY (upload_id) REFERENCES upload (id) ON DELETE CASCADE
);

-- Create an index on upload_id for quicker lookups
CREATE INDEX IF NOT EXISTS upload_chunks_upload_id_index ON upload_chunks (upload_id);

-- Create the upload table
CREATE TABLE IF NOT EXISTS upload (
    -- Unique identifier for each upload
    id TEXT PRIMARY KEY NOT NULL,
    -- Reference to the associated state
    state_id TEXT NOT NULL,
    -- Progress of this upload (defaults to 0)
    progress FLOAT DEFAULT 0,
    -- Serialized JSON metadata
    metadata TEXT DEFAULT "{}",
    -- Current state of this upload
    status TEXT DEFAULT "idle" CHECK (status IN ('paused', 'idle', 'uploading', 'error', 'complete')),
    -- Filename of the uploaded file
    filename TEXT NOT NULL,
    -- Foreign key linking to the state table; if corresponding state is deleted, this upload will be deleted as well
    FOREIGN KEY (state_id) REFERENCES state (user_id) ON DELETE CASCADE
);

-- Create an index on state_id for quicker lookups
CREATE INDEX IF NOT EXISTS upload_state_id_index ON upload (state_id);

-- Create the state table
CREATE TABLE IF NOT EXISTS state (
    -- Unique identifier for each state is also a reference to the associated user
    -- One state per user
    user_id TEXT PRIMARY KEY NOT NULL,
    -- Overall progress across all uploads for this user (defaults to 0)
    global_progress FLOAT DEFAULT 0
);
